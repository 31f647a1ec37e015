// log_phase and prune_old_phases: each prepares its statement, binds, runs it and logs its failure.
#include "db/phase_log.h"

#include <sqlite3.h>

#include <string>

#include "db/statement.h"
#include "log/log.h"

namespace corvane {

namespace {

constexpr std::string_view kInsertPhase =
    "INSERT INTO phases (phase, started, ended, duration) VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view kPrunePhases = "DELETE FROM phases WHERE ended < ?1";

Status insert_phase(sqlite3* db, std::string_view label, int64_t started, int64_t ended) {
    Result<Statement> stmt = Statement::prepare(db, kInsertPhase);
    if (!stmt) return stmt.error();
    // Wrapping subtraction: a clock far out of range must not make this undefined behaviour.
    const int64_t duration = static_cast<int64_t>(static_cast<uint64_t>(ended) - static_cast<uint64_t>(started));
    if (Status s = stmt->bind_text(1, label); !s) return s.error();
    if (Status s = stmt->bind_int64(2, started); !s) return s.error();
    if (Status s = stmt->bind_int64(3, ended); !s) return s.error();
    if (Status s = stmt->bind_int64(4, duration); !s) return s.error();
    return stmt->run_to_end();
}

Result<uint64_t> delete_before(sqlite3* db, int64_t cutoff) {
    Result<Statement> stmt = Statement::prepare(db, kPrunePhases);
    if (!stmt) return stmt.error();
    if (Status s = stmt->bind_int64(1, cutoff); !s) return s.error();
    if (Status s = stmt->run_to_end(); !s) return s.error();
    return static_cast<uint64_t>(sqlite3_changes64(db));
}

}  // namespace

bool log_phase(const DbConnection& db, std::string_view label, int64_t started, int64_t ended) {
    const Status done = insert_phase(db.handle(), label, started, ended);
    if (!done) log_message("failed to log phase: " + done.error().message);
    return done.ok();
}

uint64_t prune_old_phases(const DbConnection& db, int64_t cutoff) {
    const Result<uint64_t> deleted = delete_before(db.handle(), cutoff);
    if (!deleted) {
        log_message("failed to prune old phases: " + deleted.error().message);
        return 0;
    }
    return *deleted;
}

}  // namespace corvane
