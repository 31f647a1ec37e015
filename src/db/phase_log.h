// The writes to table `phases`: one row per finished phase, and the retention prune. A failed write
// is logged here, once, and goes no further: the row is lost and the caller carries on.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/connection.h"

namespace corvane {

// Inserts one row: `label` ("active", "overtime" or "break"), `started`, `ended` (Unix seconds) and
// the duration ended - started, negative when the clock went back. True when the row was written;
// on failure logs "failed to log phase: {error}" and returns false, so that the caller can say
// truthfully what became of the phase without logging the failure a second time.
[[nodiscard]] bool log_phase(const DbConnection& db, std::string_view label, int64_t started, int64_t ended);

// Deletes the rows whose `ended` is before `cutoff` and returns how many went. On failure logs
// "failed to prune old phases: {error}" and returns 0.
uint64_t prune_old_phases(const DbConnection& db, int64_t cutoff);

}  // namespace corvane
