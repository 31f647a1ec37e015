// Failures of the statistics store as values. A DbError is an Error (its text is what callers log or
// reply) that also keeps SQLite's result code, so a caller can tell a busy file from a broken one.
// DbResult<T> is the store's Result: the value or the DbError.
#pragma once

#include <string>
#include <utility>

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

// Either a value of type T or a DbError. It is a Result<T> (same surface, and it passes as one where
// only the text matters) that also keeps the error's code.
template <class T>
class DbResult : public Result<T> {
public:
    DbResult(T value) : Result<T>(std::move(value)) {}
    DbResult(DbError error) : Result<T>(Error{std::move(error.message)}), code_(error.code) {}

    DbError error() const {
        DbError e;
        e.message = Result<T>::error().message;
        e.code = code_;
        return e;
    }

private:
    int code_ = 0;
};

using DbStatus = DbResult<Ok>;

}  // namespace corvane
