// Stand-in for the statistics store's interface, used only when the build has no corvane_db library
// of its own: just enough of the connection, the totals record and the totals query for the command
// library to compile and for its tests to run. The stand-in connection is never open.
#pragma once

#include <cstdint>
#include <string>

#include "util/result.h"

namespace corvane {

class DbConnection {
public:
    DbConnection() = default;
    DbConnection(DbConnection&&) noexcept = default;
    DbConnection& operator=(DbConnection&&) noexcept = default;
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;
};

struct PhaseStats {
    int64_t active_secs = 0;
    int64_t overtime_secs = 0;
    int64_t break_secs = 0;
    int64_t active_sessions = 0;
};

Result<PhaseStats> stats_since(DbConnection& connection, int64_t since);
std::string serialize_phase_stats(const PhaseStats& stats);

}  // namespace corvane
