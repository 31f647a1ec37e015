// StatsDb: the statistics connection of the page command that reads today's totals. Opened once by
// the set-up hook and kept for the whole run, or absent when the data folder or the database could
// not be opened. Only that command takes its lock.
#pragma once

#include <optional>

#include "db/phase_db.h"
#include "util/guarded.h"

namespace corvane {

using StatsDb = Guarded<std::optional<DbConnection>>;

}  // namespace corvane
