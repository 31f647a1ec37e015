// The finalizing statement wrapper and the batch runner.
#include "db/statement.h"

#include <sqlite3.h>

#include <utility>

namespace corvane {

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql, std::string_view* tail) {
    if (db == nullptr) return db_layer_error("database connection is not open");
    sqlite3_stmt* stmt = nullptr;
    const char* rest = nullptr;
    // The length is passed explicitly, so `sql` needs no terminating NUL.
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &rest);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);  // null after a failed prepare; harmless either way
        return last_db_error(db);
    }
    if (tail != nullptr) *tail = sql.substr(static_cast<size_t>(rest - sql.data()));
    return Statement(db, stmt);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Status Statement::bind_int64(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return last_error();
    return Ok{};
}

Status Statement::bind_text(int index, std::string_view value) {
    // SQLITE_TRANSIENT: SQLite copies the text, so `value` need not outlive the statement.
    if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK) {
        return last_error();
    }
    return Ok{};
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        if (sqlite3_reset(stmt_) != SQLITE_OK) return last_error();
        return false;
    }
    Error e = last_error();
    sqlite3_reset(stmt_);  // repeats the step's failure, which is already kept above
    return e;
}

Status Statement::run_to_end() {
    if (stmt_ == nullptr) return Ok{};
    for (;;) {
        Result<bool> row = step();
        if (!row) return row.error();
        if (!*row) return Ok{};
    }
}

Error Statement::last_error() const { return last_db_error(db_); }

Status run_batch(sqlite3* db, std::string_view sql) {
    while (!sql.empty()) {
        Result<Statement> stmt = Statement::prepare(db, sql, &sql);
        if (!stmt) return stmt.error();
        if (stmt->get() == nullptr) break;  // only blanks or comments were left
        Status done = stmt->run_to_end();
        if (!done) return done.error();
    }
    return Ok{};
}

}  // namespace corvane
