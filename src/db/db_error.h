// Failures of the statistics store as values. A DbError is an Error (its text is what callers log or
// reply) that also keeps SQLite's result code, so a caller can tell a busy file from a broken one.
// DbResult<T> is the store's Result: the value or the DbError.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "util/result.h"

struct sqlite3;

namespace corvane {

struct DbError : Error {
    // SQLite's extended result code (connections are opened with extended codes on), or 0 when the
    // failure was found by this layer rather than by SQLite (a path or a value of the wrong type).
    int code = 0;

    // The primary result code (SQLITE_BUSY, SQLITE_CANTOPEN, ...) of `code`.
    int primary_code() const { return code & 0xff; }
};

// The error SQLite last reported on `db`: its extended code and its message.
DbError last_db_error(sqlite3* db);

// An error that this layer found itself; code 0.
DbError db_layer_error(std::string message);

// Either a value of type T or a DbError; same surface as Result<T>.
template <class T>
class DbResult {
public:
    DbResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    DbResult(DbError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const DbError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, DbError> v_;
};

using DbStatus = DbResult<Ok>;

}  // namespace corvane
