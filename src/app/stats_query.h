// The locking rule of get_stats, apart from the database so that it can be checked with any
// connection type: take the statistics lock, refuse when it is broken or holds no connection, run
// the query while the lock is held, and hand the result back after the lock is released.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "util/guarded.h"
#include "util/result.h"

namespace corvane::commands {

inline constexpr const char* STATS_LOCK_BROKEN = "stats DB lock poisoned";
inline constexpr const char* STATS_DB_UNAVAILABLE = "stats database unavailable";

// `query(connection)` gives the reply's JSON text or the error text to reject with. The returned
// Result is built while the lock is held and leaves the function after the lock is gone.
template <class Connection, class Query>
Result<std::string> query_stats_db(Guarded<std::optional<Connection>>& db, Query&& query) {
    auto held = db.lock();  // a broken lock is released again at once and stays broken
    if (!held) return make_error(STATS_LOCK_BROKEN);
    std::optional<Connection>& connection = **held;
    if (!connection) return make_error(STATS_DB_UNAVAILABLE);
    return std::forward<Query>(query)(*connection);
}

}  // namespace corvane::commands
