// Today's totals for the widget: one grouped query over table `phases` folded into PhaseStats, and
// the record's JSON text that the get_stats command replies with.
#pragma once

#include <cstdint>
#include <string>

#include "db/connection.h"

namespace corvane {

// Totals of the phases whose rows started at or after a given time; a phase without rows keeps 0.
struct PhaseStats {
    int64_t active_secs = 0;      // sum of `duration` over "active" rows
    int64_t overtime_secs = 0;    // sum of `duration` over "overtime" rows
    int64_t break_secs = 0;       // sum of `duration` over "break" rows
    int64_t active_sessions = 0;  // number of "active" rows

    bool operator==(const PhaseStats&) const = default;
};

// Totals of the rows with `started` >= `since` (passed to SQL unchanged). Rows of any other label
// are ignored. The statement is prepared afresh on every call and finalized before returning. A
// failure inside SQLite comes back with SQLite's code and message; a label that is not UTF-8 text or
// a total that is not an integer (a value of another storage class written by another tool) comes
// back as a type error. Nothing is logged here.
Result<PhaseStats> stats_since(const DbConnection& db, int64_t since);

// Compact JSON: {"activeSecs":N,"overtimeSecs":N,"breakSecs":N,"activeSessions":N}, signed decimal
// integers.
std::string serialize_phase_stats(const PhaseStats& stats);

}  // namespace corvane
