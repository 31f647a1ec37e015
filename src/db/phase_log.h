// The writes to table `phases`: finished phases as rows, written in one transaction each time (all
// of them or none), rows held back from earlier failed writes taken along in their order, and the
// retention prune. Every write goes to the file now at the connection's path (follow_path), and a
// write that finds that file damaged sets it aside and is made again in a fresh one (damaged_file.h).
// A failed write is logged here, once; what becomes of the rows is the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "db/connection.h"
#include "db/held_phases.h"
#include "db/phase_row.h"

namespace corvane {

// Inserts `rows` in their order in one transaction: all of them or none. Each row's duration is
// ended - started, negative when the clock went back. True when all were written (an empty list
// writes nothing and is true); on failure logs "failed to log phase: {error}" once, leaves nothing
// of the transaction in the file and returns false, so that the caller can say truthfully what
// became of its phases without logging the failure a second time.
[[nodiscard]] bool log_phases(DbConnection& db, std::span<const PhaseRow> rows);

// log_phases with the one row (`label`, `started`, `ended`).
[[nodiscard]] bool log_phase(DbConnection& db, std::string_view label, int64_t started, int64_t ended);

// Writes the rows that `held` keeps and then `row`, when there is one, with log_phases: in that
// order, all of them or none. On success empties `held`, logs "wrote {n} held phase row(s)" when
// it held any, and returns true. On failure (logged by log_phases) `held` is left as it was and
// the result is false; keeping `row` is then the caller's decision.
[[nodiscard]] bool log_phase_after_held(DbConnection& db, HeldPhases& held, const std::optional<PhaseRow>& row);

// Deletes the rows whose `ended` is before `cutoff` and returns how many went. On failure logs
// "failed to prune old phases: {error}" and returns 0.
uint64_t prune_old_phases(DbConnection& db, int64_t cutoff);

}  // namespace corvane
