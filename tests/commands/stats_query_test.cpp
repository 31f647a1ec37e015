// The locking rule of get_stats with a connection of the test's own: the query runs on the held
// connection, its result or error text passes through unchanged, a missing connection and a broken
// lock give their fixed texts without running the query, and the lock is free once the call returns.
#include <gtest/gtest.h>

#include "app/stats_query.h"

namespace corvane::commands {
namespace {

struct FakeConnection {
    int queries = 0;
    std::string next_error;  // empty: the query succeeds
};

using FakeStatsDb = Guarded<std::optional<FakeConnection>>;

Result<std::string> run(FakeStatsDb& db, int64_t since) {
    return query_stats_db(db, [&db, since](FakeConnection& c) -> Result<std::string> {
        EXPECT_FALSE(db.broken());
        ++c.queries;
        if (!c.next_error.empty()) return make_error(c.next_error);
        return "{\"since\":" + std::to_string(since) + "}";
    });
}

TEST(StatsQuery, PassesResultAndErrorTextThrough) {
    FakeStatsDb db(std::optional<FakeConnection>(FakeConnection{}));
    auto ok = run(db, -7);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, "{\"since\":-7}");
    (**db.lock())->next_error = "database is locked";
    auto failed = run(db, 0);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "database is locked");
    EXPECT_EQ((**db.lock())->queries, 2);
}

TEST(StatsQuery, NoConnectionAndBrokenLockNeverQuery) {
    FakeStatsDb absent;
    for (int call = 0; call < 3; ++call) {
        auto r = run(absent, 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "stats database unavailable");
    }
    FakeStatsDb poisoned(std::optional<FakeConnection>(FakeConnection{}));
    poisoned.mark_broken();
    for (int call = 0; call < 3; ++call) {
        auto r = run(poisoned, 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "stats DB lock poisoned");
    }
    EXPECT_TRUE(poisoned.broken());
}

TEST(StatsQuery, AFailingQueryBreaksTheLock) {
    FakeStatsDb db(std::optional<FakeConnection>(FakeConnection{}));
    EXPECT_THROW(query_stats_db(db, [](FakeConnection&) -> Result<std::string> { throw std::runtime_error("x"); }),
                 std::runtime_error);
    auto r = run(db, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "stats DB lock poisoned");
}

}  // namespace
}  // namespace corvane::commands
