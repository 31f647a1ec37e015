// Result values: every fallible operation of the program returns either its value or an error
// carrying a human-readable text. The text is what ends up in log lines and in replies to pages,
// so callers never have to reword an error they pass on.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace corvane {

// The failure side of a Result: a text that says what went wrong, ready to be logged or replied,
// and the failing service's own code where it has one (SQLite's extended result code for the
// statistics store), so that a caller can tell one kind of failure from another; 0 otherwise.
struct Error {
    std::string message;
    int code = 0;
};

// Either a value of type T or an Error. Deliberately tiny: ok/value/error and nothing else. A Result
// that nobody looks at is a failure nobody handles, so the compiler warns when one is dropped.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// Success without a value.
struct Ok {};
using Status = Result<Ok>;

inline Error make_error(std::string message) { return Error{std::move(message)}; }

}  // namespace corvane
