// StatsDb: the statistics connection of the command get_stats. One lock around a connection that is
// either there for the whole run or absent (no data folder, or the database failed to open), made
// by the set-up hook. It follows its path: when the file there was removed or replaced, get_stats
// opens the path again before its query. The ticker and the exit flush use connections of their
// own, so only get_stats ever takes this lock.
#pragma once

#include <optional>

#include "db/connection.h"
#include "util/guarded.h"

namespace corvane {

struct StatsDb : Guarded<std::optional<DbConnection>> {
    using Guarded::Guarded;
};

}  // namespace corvane
