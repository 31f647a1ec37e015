// Rows that could not be written: the holder's bound, the one-transaction write of several rows, and
// a write that fails while another connection holds the file's write lock, is held, and goes in with
// the next write once the lock is gone, with every row in its order and with its own times.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "db/held_phases.h"
#include "db/phase_log.h"
#include "db_test_support.h"

namespace corvane {
namespace {

using testing::DbFixture;
using testing::LogCapture;
using testing::query_texts;

std::vector<std::string> all_rows(const DbConnection& db) {
    return query_texts(db, "SELECT phase || ',' || started || ',' || ended || ',' || duration FROM phases ORDER BY id");
}

// Row i of a run of phases: each starts where the one before ended.
PhaseRow phase_row(int i) {
    static const char* const labels[] = {"active", "overtime", "break"};
    return PhaseRow{labels[i % 3], 1000 + 100 * i, 1100 + 100 * i};
}

TEST(HeldPhases, KeepsRowsInOrderAndGivesUpTheOldestPastItsLimit) {
    for (std::size_t limit : {std::size_t{1}, std::size_t{3}, kMaxHeldPhases}) {
        SCOPED_TRACE(limit);
        HeldPhases held(limit);
        for (std::size_t i = 0; i < limit; ++i) EXPECT_FALSE(held.hold(phase_row(static_cast<int>(i))).has_value());
        ASSERT_EQ(held.size(), limit);
        // Three more: each gives up the oldest of those still held.
        for (int extra = 0; extra < 3; ++extra) {
            const std::optional<PhaseRow> dropped = held.hold(phase_row(static_cast<int>(limit) + extra));
            ASSERT_TRUE(dropped.has_value());
            EXPECT_EQ(*dropped, phase_row(extra));
        }
        ASSERT_EQ(held.size(), limit);
        for (std::size_t i = 0; i < limit; ++i) EXPECT_EQ(held.rows()[i], phase_row(static_cast<int>(i) + 3)) << i;
        held.clear();
        EXPECT_TRUE(held.empty());
    }
    EXPECT_EQ(HeldPhases().limit(), 1440u);
}

TEST_F(DbFixture, SeveralRowsGoInTogetherOrNotAtAll) {
    // A trigger that refuses the third row: the two before it must not stay in the file either.
    testing::exec_sql(db, "CREATE TRIGGER refuse_third BEFORE INSERT ON phases WHEN NEW.started = 1200 "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::vector<PhaseRow> rows = {phase_row(0), phase_row(1), phase_row(2), phase_row(3)};
    LogCapture log;
    EXPECT_FALSE(log_phases(db, rows));
    EXPECT_TRUE(all_rows(db).empty());
    EXPECT_EQ(log.messages(), std::vector<std::string>{"failed to log phase: refused"});
    EXPECT_NE(sqlite3_get_autocommit(db.handle()), 0) << "the failed transaction was left open";
    EXPECT_TRUE(testing::no_open_statements(db));

    testing::exec_sql(db, "DROP TRIGGER refuse_third");
    EXPECT_TRUE(log_phases(db, rows));
    EXPECT_EQ(all_rows(db), (std::vector<std::string>{"active,1000,1100,100", "overtime,1100,1200,100",
                                                      "break,1200,1300,100", "active,1300,1400,100"}));
    EXPECT_TRUE(log_phases(db, {}));  // nothing to write: no transaction, no line
    EXPECT_EQ(log.messages().size(), 1u);
}

// The program's connections wait kBusyTimeout (5 s) for a lock; the writer here waits 200 ms, which
// shows the same rule without the wait. Another connection holds the write lock (in WAL mode an
// exclusive transaction takes the same lock as an immediate one; both are tried) while two phases
// end: both writes fail and their rows are held. Once the lock is gone the next write takes them
// along, before its own row; the exit flush's write, with no row of its own, then takes the rows
// held after that.
TEST_F(DbFixture, RowsHeldWhileAnotherConnectionWritesGoInWithTheNextWrite) {
    for (const char* begin : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(begin);
        testing::exec_sql(db, "DELETE FROM phases");
        auto writer = open_db(db_path, std::chrono::milliseconds(200));
        ASSERT_TRUE(writer.ok()) << writer.error().message;
        HeldPhases held;
        LogCapture log;
        // The ticker's part: a failed write keeps its row; the next write tries the held ones first.
        const auto phase_ends = [&](int i) {
            if (!log_phase_after_held(*writer, held, phase_row(i))) {
                EXPECT_FALSE(held.hold(phase_row(i)).has_value());
            }
        };

        DbConnection other = open_again();
        testing::exec_sql(other, std::string(begin) + "; INSERT INTO phases (phase, started, ended, duration) "
                                                      "VALUES ('foreign', 1, 2, 1)");
        phase_ends(0);
        phase_ends(1);
        EXPECT_EQ(held.size(), 2u);
        testing::exec_sql(other, "COMMIT");

        phase_ends(2);
        EXPECT_TRUE(held.empty());
        EXPECT_EQ(all_rows(db), (std::vector<std::string>{"foreign,1,2,1", "active,1000,1100,100",
                                                          "overtime,1100,1200,100", "break,1200,1300,100"}));

        testing::exec_sql(other, std::string(begin));
        phase_ends(3);
        testing::exec_sql(other, "COMMIT");
        EXPECT_TRUE(log_phase_after_held(*writer, held, std::nullopt));
        EXPECT_TRUE(held.empty());
        EXPECT_EQ(all_rows(db).back(), "active,1300,1400,100");
        EXPECT_EQ(all_rows(db).size(), 5u);

        EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                      "failed to log phase: database is locked",
                                      "failed to log phase: database is locked",
                                      "wrote 2 held phase row(s)",
                                      "failed to log phase: database is locked",
                                      "wrote 1 held phase row(s)",
                                  }));
        EXPECT_NE(sqlite3_get_autocommit(writer->handle()), 0);
    }
}

TEST_F(DbFixture, HeldRowsStayHeldWhileTheWriteFails) {
    HeldPhases held;
    ASSERT_FALSE(held.hold(phase_row(0)));
    ASSERT_FALSE(held.hold(phase_row(1)));
    testing::exec_sql(db, "DROP TABLE phases");
    LogCapture log;
    EXPECT_FALSE(log_phase_after_held(db, held, phase_row(2)));
    EXPECT_EQ(held.rows(), (std::vector<PhaseRow>{phase_row(0), phase_row(1)}));  // the new row is the caller's
    DbConnection closed;
    EXPECT_FALSE(log_phase_after_held(closed, held, std::nullopt));
    EXPECT_EQ(held.size(), 2u);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"failed to log phase: no such table: phases",
                                                        "failed to log phase: database connection is not open"}));
}

}  // namespace
}  // namespace corvane
