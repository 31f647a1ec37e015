// A prepared SQLite statement that is finalized when it goes out of scope, whatever path the code
// takes, and the batch runner built on it. Used inside the statistics store only.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/db_error.h"

struct sqlite3_stmt;

namespace corvane {

class Statement {
public:
    // Prepares the first statement of `sql` on `db`. When `tail` is given it receives the rest of
    // `sql` after that statement. A text holding only blanks and comments gives an empty Statement
    // (get() == nullptr), as SQLite does.
    static Result<Statement> prepare(sqlite3* db, std::string_view sql, std::string_view* tail = nullptr);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    sqlite3_stmt* get() const { return stmt_; }

    Status bind_int64(int index, int64_t value);
    Status bind_text(int index, std::string_view value);

    // One step: true when a row is ready, false when the statement is done (it is then reset, and a
    // failing reset is the error). Any other result is the error, with SQLite's code and message;
    // the statement is reset after it and a failure of that reset is ignored.
    Result<bool> step();

    // Steps until the statement is done, reading past any rows.
    Status run_to_end();

    // The error SQLite last reported on this statement's connection.
    Error last_error() const;

private:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Prepares and runs the statements of `sql` one after another; a statement that returns rows is
// accepted and its rows are read past. Stops at the first failure and returns it.
Status run_batch(sqlite3* db, std::string_view sql);

}  // namespace corvane
