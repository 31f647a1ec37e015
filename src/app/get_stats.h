// The command get_stats: today's totals (or those since any time) from the statistics connection.
#pragma once

#include <cstdint>
#include <string>

#include "util/result.h"

namespace corvane {
struct StatsDb;
}

namespace corvane::commands {

// Runs the statistics query from `since` (passed on unchecked) under StatsDb's lock and gives the
// PhaseStats JSON, or the text to reject with: "stats DB lock poisoned", "stats database
// unavailable" (also when `db` is null: set-up has not made it yet) or the query's own error. The
// connection is first opened again when its file was removed or replaced (follow_path); the error
// of that open is then the reply. The lock is released before this returns.
Result<std::string> get_stats(StatsDb* db, int64_t since);

}  // namespace corvane::commands
