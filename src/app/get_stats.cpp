// get_stats over the real statistics connection.
#include "app/get_stats.h"

#include "app/stats_db.h"
#include "app/stats_query.h"
#include "db/phase_stats.h"

namespace corvane::commands {

Result<std::string> get_stats(StatsDb* db, int64_t since) {
    if (db == nullptr) return make_error(STATS_DB_UNAVAILABLE);
    return query_stats_db(*db, [since](DbConnection& connection) -> Result<std::string> {
        // Today's totals come from the file now at the path, also after it was removed or replaced.
        if (Status followed = follow_path(connection); !followed) return followed.error();
        auto stats = stats_since(connection, since);
        if (!stats) return stats.error();
        return serialize_phase_stats(*stats);
    });
}

}  // namespace corvane::commands
