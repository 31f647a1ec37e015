// log_phases, log_phase_after_held and prune_old_phases: each prepares its statements, binds, runs
// them on the file now at the connection's path and logs its failure.
#include "db/phase_log.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "db/damaged_file.h"
#include "db/statement.h"
#include "log/log.h"

namespace corvane {

namespace {

constexpr std::string_view kInsertPhase =
    "INSERT INTO phases (phase, started, ended, duration) VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view kPrunePhases = "DELETE FROM phases WHERE ended < ?1";

Status insert_each(sqlite3* db, std::span<const PhaseRow> rows) {
    Result<Statement> stmt = Statement::prepare(db, kInsertPhase);
    if (!stmt) return stmt.error();
    for (const PhaseRow& row : rows) {
        // Wrapping subtraction: a clock far out of range must not make this undefined behaviour.
        const int64_t duration =
            static_cast<int64_t>(static_cast<uint64_t>(row.ended) - static_cast<uint64_t>(row.started));
        if (Status s = stmt->bind_text(1, row.phase); !s) return s.error();
        if (Status s = stmt->bind_int64(2, row.started); !s) return s.error();
        if (Status s = stmt->bind_int64(3, row.ended); !s) return s.error();
        if (Status s = stmt->bind_int64(4, duration); !s) return s.error();
        if (Status s = stmt->run_to_end(); !s) return s.error();  // also resets it for the next row
    }
    return Ok{};
}

// A transaction that a failed rollback left open would make every later BEGIN fail ("cannot start
// a transaction within a transaction") and would keep a prune's delete from ever being committed:
// it is rolled back before the next write begins.
Status roll_back_left_transaction(sqlite3* db) {
    if (db == nullptr || sqlite3_get_autocommit(db) != 0) return Ok{};
    return run_batch(db, "ROLLBACK");
}

// BEGIN IMMEDIATE takes the write lock before the first insert, so that a file locked by another
// connection is waited for (the busy time-out) at one place, and the rows go in together or not at
// all. After a failure SQLite may have rolled the transaction back itself (a full disk does that);
// when it is still open it is rolled back here.
Status insert_in_one_transaction(sqlite3* db, std::span<const PhaseRow> rows) {
    if (Status s = roll_back_left_transaction(db); !s) return s.error();
    if (Status s = run_batch(db, "BEGIN IMMEDIATE"); !s) return s.error();
    Status done = insert_each(db, rows);
    if (done) done = run_batch(db, "COMMIT");
    if (!done && sqlite3_get_autocommit(db) == 0) {
        // The failure being reported is the insert's or the commit's; a rollback that fails too
        // leaves the transaction open, and the next write rolls it back before it begins.
        if (Status undone = run_batch(db, "ROLLBACK"); !undone) {
            log_message("failed to roll back phase rows: " + undone.error().message);
        }
    }
    return done;
}

Result<uint64_t> delete_before(sqlite3* db, int64_t cutoff) {
    if (Status s = roll_back_left_transaction(db); !s) return s.error();
    Result<Statement> stmt = Statement::prepare(db, kPrunePhases);
    if (!stmt) return stmt.error();
    if (Status s = stmt->bind_int64(1, cutoff); !s) return s.error();
    if (Status s = stmt->run_to_end(); !s) return s.error();
    return static_cast<uint64_t>(sqlite3_changes64(db));
}

// Runs `write` on the file now at the path of `db`: a connection whose file was removed or replaced
// is opened again first. When the write finds the file damaged, the file is set aside, a fresh one
// takes its place and `write` runs once more, there.
template <class T>
Result<T> write_to_file(DbConnection& db, const std::function<Result<T>(sqlite3*)>& write) {
    if (Status followed = follow_path(db); !followed) return followed.error();
    Result<T> done = write(db.handle());
    if (done || !is_damaged_database(done.error())) return done;
    if (Status fresh = replace_damaged(db, done.error()); !fresh) return fresh.error();
    return write(db.handle());
}

}  // namespace

bool log_phases(DbConnection& db, std::span<const PhaseRow> rows) {
    if (rows.empty()) return true;
    const Status done = write_to_file<Ok>(db, [rows](sqlite3* handle) { return insert_in_one_transaction(handle, rows); });
    if (!done) log_message("failed to log phase: " + done.error().message);
    return done.ok();
}

bool log_phase(DbConnection& db, std::string_view label, int64_t started, int64_t ended) {
    const PhaseRow row{std::string(label), started, ended};
    return log_phases(db, std::span<const PhaseRow>(&row, 1));
}

bool log_phase_after_held(DbConnection& db, HeldPhases& held, const std::optional<PhaseRow>& row) {
    std::vector<PhaseRow> rows = held.rows();
    if (row) rows.push_back(*row);
    if (!log_phases(db, rows)) return false;
    if (!held.empty()) log_message("wrote " + std::to_string(held.size()) + " held phase row(s)");
    held.clear();
    return true;
}

uint64_t prune_old_phases(DbConnection& db, int64_t cutoff) {
    const Result<uint64_t> deleted =
        write_to_file<uint64_t>(db, [cutoff](sqlite3* handle) { return delete_before(handle, cutoff); });
    if (!deleted) {
        log_message("failed to prune old phases: " + deleted.error().message);
        return 0;
    }
    return *deleted;
}

}  // namespace corvane
