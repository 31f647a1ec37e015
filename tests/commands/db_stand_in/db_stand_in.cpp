// The stand-in store: no database behind the connection, so every query fails.
#include "db/db.h"

namespace corvane {

Result<PhaseStats> stats_since(DbConnection&, int64_t) { return make_error("no statistics store in this build"); }

std::string serialize_phase_stats(const PhaseStats& stats) {
    return "{\"activeSecs\":" + std::to_string(stats.active_secs) + ",\"overtimeSecs\":" +
           std::to_string(stats.overtime_secs) + ",\"breakSecs\":" + std::to_string(stats.break_secs) +
           ",\"activeSessions\":" + std::to_string(stats.active_sessions) + "}";
}

}  // namespace corvane
