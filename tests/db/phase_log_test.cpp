// The writes: the stored row and its duration, the prune's boundary and count, the log texts of
// failed writes, and two connections meeting on the file's write lock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "db/phase_log.h"
#include "db_test_support.h"

namespace corvane {
namespace {

using testing::DbFixture;
using testing::LogCapture;
using testing::query_int;
using testing::query_texts;

std::vector<std::string> all_rows(const DbConnection& db) {
    return query_texts(db, "SELECT id || ',' || phase || ',' || started || ',' || ended || ',' || duration "
                           "FROM phases ORDER BY id");
}

TEST_F(DbFixture, LogPhaseStoresTheRowWithEndedMinusStarted) {
    struct Case {
        const char* label;
        int64_t started, ended;
    };
    const Case cases[] = {
        {"active", 1000, 1600},
        {"break", 1600, 1000},  // the clock went back: negative duration
        {"overtime", -5, 0},
        {"active", INT64_MAX - 1, INT64_MAX},
    };
    LogCapture log;
    for (const Case& c : cases) EXPECT_TRUE(log_phase(db, c.label, c.started, c.ended)) << c.label;
    EXPECT_EQ(all_rows(db), (std::vector<std::string>{
                                "1,active,1000,1600,600",
                                "2,break,1600,1000,-600",
                                "3,overtime,-5,0,5",
                                "4,active,9223372036854775806,9223372036854775807,1",
                            }));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(testing::no_open_statements(db));
}

TEST_F(DbFixture, PruneDeletesRowsEndedBeforeTheCutoffAndNeverReusesTheirIds) {
    const int64_t cutoff = 1'700'000'000;
    ASSERT_TRUE(log_phase(db, "active", cutoff - 100, cutoff - 1));
    ASSERT_TRUE(log_phase(db, "break", cutoff - 50, cutoff));
    ASSERT_TRUE(log_phase(db, "overtime", cutoff - 200, cutoff + 1));
    ASSERT_TRUE(log_phase(db, "active", cutoff - 300, cutoff - 2));

    EXPECT_EQ(prune_old_phases(db, cutoff), 2u);
    EXPECT_EQ(all_rows(db), (std::vector<std::string>{"2,break,1699999950,1700000000,50",
                                                      "3,overtime,1699999800,1700000001,201"}));
    EXPECT_EQ(prune_old_phases(db, cutoff), 0u);

    EXPECT_EQ(prune_old_phases(db, INT64_MAX), 2u);
    ASSERT_TRUE(log_phase(db, "active", 1, 2));
    EXPECT_EQ(all_rows(db), std::vector<std::string>{"5,active,1,2,1"});
}

TEST_F(DbFixture, FailedWritesAreLoggedOnceWithSqlitesText) {
    testing::exec_sql(db, "DROP TABLE phases");
    LogCapture log;
    EXPECT_FALSE(log_phase(db, "active", 1000, 1600));
    EXPECT_EQ(prune_old_phases(db, 2000), 0u);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"failed to log phase: no such table: phases",
                                                        "failed to prune old phases: no such table: phases"}));
    EXPECT_TRUE(testing::no_open_statements(db));
}

// A failed rollback leaves its transaction open on the connection (forced here by leaving one
// open): the next write rolls it back first instead of failing, and so do the ones after it.
TEST_F(DbFixture, ATransactionLeftOpenIsRolledBackBeforeTheNextWrite) {
    LogCapture log;
    testing::exec_sql(db, "BEGIN; INSERT INTO phases (phase, started, ended, duration) VALUES ('left', 1, 2, 1)");
    EXPECT_TRUE(log_phase(db, "active", 1000, 1600));
    testing::exec_sql(db, "BEGIN IMMEDIATE; INSERT INTO phases (phase, started, ended, duration) VALUES ('left', 1, 2, 1)");
    EXPECT_EQ(prune_old_phases(db, 1600), 0u);
    testing::exec_sql(db, "BEGIN");
    EXPECT_TRUE(log_phase(db, "break", 1600, 1700));
    EXPECT_EQ(all_rows(db), (std::vector<std::string>{"1,active,1000,1600,600", "2,break,1600,1700,100"}));
    EXPECT_TRUE(log.messages().empty());
    // Nothing is left open: another connection can write.
    DbConnection other = open_again();
    EXPECT_TRUE(log_phase(other, "active", 1700, 1800));
}

TEST_F(DbFixture, AClosedConnectionIsAFailureNotACrash) {
    DbConnection closed;
    LogCapture log;
    EXPECT_FALSE(log_phase(closed, "active", 1, 2));
    EXPECT_EQ(prune_old_phases(closed, 2), 0u);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "failed to log phase: database connection is not open",
                                  "failed to prune old phases: database connection is not open"}));
}

// A writer that holds the file's write lock: a transaction left open on its own connection.
struct HeldWriteLock {
    DbConnection conn;
    explicit HeldWriteLock(DbConnection c) : conn(std::move(c)) {
        testing::exec_sql(conn, "BEGIN IMMEDIATE; INSERT INTO phases (phase, started, ended, duration) "
                                "VALUES ('break', 1, 2, 1)");
    }
    void commit() { testing::exec_sql(conn, "COMMIT"); }
};

TEST_F(DbFixture, AnInsertWaitsForAnotherConnectionsWriteToCommit) {
    HeldWriteLock other(open_again());
    LogCapture log;
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.commit();
    });
    EXPECT_TRUE(log_phase(db, "active", 1000, 1600));  // blocks on the lock until the commit
    committer.join();
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(query_int(db, "SELECT count(*) FROM phases"), 2);
}

// The program's connections wait kBusyTimeout (5 s); this one waits 300 ms, which shows the same
// rule without the wait.
TEST_F(DbFixture, AnInsertGivesUpAfterTheBusyTimeout) {
    HeldWriteLock other(open_again());
    auto impatient = open_db(db_path, std::chrono::milliseconds(300));
    ASSERT_TRUE(impatient.ok()) << impatient.error().message;
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(log_phase(*impatient, "active", 1000, 1600));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));  // it retried rather than failing at once
    EXPECT_EQ(log.messages(), std::vector<std::string>{"failed to log phase: database is locked"});
    other.commit();
    EXPECT_EQ(query_int(db, "SELECT count(*) FROM phases"), 1);
}

}  // namespace
}  // namespace corvane
