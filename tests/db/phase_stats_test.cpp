// The totals query: which rows count for a given start, labels and durations the program would
// never write itself, type errors from values of other storage classes, statements never left open,
// two connections, and the JSON text of the record.
#include <gtest/gtest.h>

#include <limits>

#include "db/phase_log.h"
#include "db/phase_stats.h"
#include "db_test_support.h"

namespace corvane {
namespace {

using testing::DbFixture;
using testing::exec_sql;
using testing::no_open_statements;

// Tests for the phase totals query and its JSON text. Each test fills a phases table through
// log_phase, or through raw SQL for rows the program would never write itself. It then reads
// totals with stats_since and compares whole PhaseStats records. The helpers also check, after
// every query, that the connection has no statement left open. Failures are checked for their
// message and code, and afterwards the same connection must still answer.
struct Row {
    const char* label;
    int64_t started;
    int64_t duration;
};

// ASSERT_TRUE inside a void helper only returns from the helper on failure, so the test itself
// goes on with fewer rows.
void insert_rows(DbConnection& db, std::initializer_list<Row> rows) {
    for (const Row& r : rows) ASSERT_TRUE(log_phase(db, r.label, r.started, r.started + r.duration));
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT needs a void function, and this one
// returns a value.
PhaseStats stats_or_fail(const DbConnection& db, int64_t since) {
    Result<PhaseStats> s = stats_since(db, since);
    EXPECT_TRUE(s.ok()) << s.error().message;
    EXPECT_TRUE(no_open_statements(db));
    // On failure the all -1 record is returned, so the caller's equality check fails as well
    // instead of reading the value of a failed Result.
    return s.ok() ? *s : PhaseStats{-1, -1, -1, -1};
}

TEST_F(DbFixture, StatsCountTheRowsStartedAtOrAfterSince) {
    // Two active phases and a break after 1000, an overtime phase that started before it and ended
    // after it.
    insert_rows(db, {{"overtime", 900, 120}, {"active", 1000, 600}, {"break", 1600, 300}, {"active", 1900, 900}});
    struct Case {
        int64_t since;
        PhaseStats expected;
    };
    // Worked example: since 1000 keeps active 1000+600 and active 1900+900 (1500, 2 sessions) plus
    // break 300, but drops overtime at 900. Since 1001 leaves break 1600 and active 1900, and
    // since 1900 leaves only active 1900.
    const Case cases[] = {
        {1000, {1500, 0, 300, 2}},
        {901, {1500, 0, 300, 2}},
        {900, {1500, 120, 300, 2}},
        {INT64_MIN, {1500, 120, 300, 2}},
        {1001, {900, 0, 300, 1}},
        {1900, {900, 0, 0, 1}},
        {1901, {0, 0, 0, 0}},
        {INT64_MAX, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Tags any failure with the since value of the case.
        SCOPED_TRACE(c.since);
        EXPECT_EQ(stats_or_fail(db, c.since), c.expected);
    }
}

TEST_F(DbFixture, AnEmptyTableGivesTheZeroRecord) {
    const PhaseStats s = stats_or_fail(db, 0);
    EXPECT_EQ(s, PhaseStats{});
    const std::string json = serialize_phase_stats(s);
    EXPECT_EQ(json, R"({"activeSecs":0,"overtimeSecs":0,"breakSecs":0,"activeSessions":0})");
    // Pins the length so that no whitespace or trailing newline can slip in.
    EXPECT_EQ(json.size(), 66u);
}

TEST_F(DbFixture, ForeignLabelsAreIgnoredAndNegativeDurationsLowerTheSums) {
    insert_rows(db, {{"active", 10, 100},
                     {"active", 20, -250},
                     {"Active", 30, 1000},
                     {"break ", 40, 1000},
                     {"idle", 50, 1000},
                     {"", 60, 1000},
                     {"overtime", 70, -5}});
    // A row whose label is the integer 42 is left out of the sums, like the foreign text labels.
    exec_sql(db, "INSERT INTO phases (phase, started, ended, duration) VALUES (42, 80, 81, 1000)");
    const PhaseStats s = stats_or_fail(db, 0);
    // Active: 100 + (-250) = -150 over two rows. "Active", "break ", "idle", "" and 42 count for
    // nothing.
    EXPECT_EQ(s, (PhaseStats{-150, -5, 0, 2}));
    EXPECT_EQ(serialize_phase_stats(s), R"({"activeSecs":-150,"overtimeSecs":-5,"breakSecs":0,"activeSessions":2})");
}

TEST(StatsSince, ValuesOfAnotherStorageClassAreTypeErrors) {
    struct Case {
        const char* name;
        const char* row;  // VALUES of (phase, started, ended, duration), written by another tool; started 5
        const char* message;
    };
    // A text duration is reported as real, since SQLite's SUM returns a floating value once any
    // input is not an integer. A foreign label does not spare its real duration from the type
    // check.
    const Case cases[] = {
        {"real duration", "('active', 5, 6, 1.5)",
         "invalid column type real at index 1, name \"COALESCE(SUM(duration), 0)\": expected integer"},
        {"text duration", "('break', 5, 6, 'ten')",
         "invalid column type real at index 1, name \"COALESCE(SUM(duration), 0)\": expected integer"},
        {"blob label", "(x'616374697665', 5, 6, 1)",
         "invalid column type blob at index 0, name \"phase\": expected text"},
        {"label not UTF-8", "(CAST(x'ff61' AS TEXT), 5, 6, 1)", "invalid UTF-8 text at index 0, name \"phase\""},
        {"foreign label, real duration", "('idle', 5, 6, 2.5)",
         "invalid column type real at index 1, name \"COALESCE(SUM(duration), 0)\": expected integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Uses a fresh database per case so that no foreign row carries over into the next case.
        testing::TempDir dir;
        Result<DbConnection> db = open_db(dir.path / "corvane.db");
        ASSERT_TRUE(db.ok()) << db.error().message;
        ASSERT_TRUE(log_phase(*db, "active", 100, 160));
        // The foreign row starts at 5, so the later query since 6 sees only the logged 60-second
        // active row.
        exec_sql(*db, std::string("INSERT INTO phases (phase, started, ended, duration) VALUES ") + c.row);

        Result<PhaseStats> s = stats_since(*db, 0);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().message, c.message);
        // Type errors carry code 0, while SQLite's own failures carry SQLite's result code (see
        // below).
        EXPECT_EQ(s.error().code, 0);
        EXPECT_TRUE(no_open_statements(*db));

        // The connection is left as it was: the query over the rows after the foreign one answers.
        EXPECT_EQ(stats_or_fail(*db, 6), (PhaseStats{60, 0, 0, 1}));
    }
}

TEST_F(DbFixture, AFailureInsideSqliteComesBackWithItsCodeAndText) {
    exec_sql(db, "DROP TABLE phases");
    Result<PhaseStats> s = stats_since(db, 0);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message, "no such table: phases");
    EXPECT_EQ(s.error().code, 1);  // SQLITE_ERROR
    EXPECT_TRUE(no_open_statements(db));
}

TEST_F(DbFixture, EachConnectionSeesTheRowsTheOtherCommitted) {
    // Opens a second connection on the same database file.
    DbConnection other = open_again();
    ASSERT_TRUE(log_phase(other, "active", 100, 400));
    EXPECT_EQ(stats_or_fail(db, 0), (PhaseStats{300, 0, 0, 1}));
    ASSERT_TRUE(log_phase(db, "break", 400, 460));
    EXPECT_EQ(stats_or_fail(other, 0), (PhaseStats{300, 0, 60, 1}));

    // A write still open on one connection is not seen, and does not block the query (WAL).
    exec_sql(other, "BEGIN; INSERT INTO phases (phase, started, ended, duration) VALUES ('overtime', 5, 6, 1)");
    EXPECT_EQ(stats_or_fail(db, 0), (PhaseStats{300, 0, 60, 1}));
    exec_sql(other, "COMMIT");
    // After COMMIT the overtime row with duration 1 shows up.
    EXPECT_EQ(stats_or_fail(db, 0), (PhaseStats{300, 1, 60, 1}));
}

TEST(SerializePhaseStats, WritesCompactSignedIntegersInFieldOrder) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        PhaseStats stats;
        const char* json;
    };
    // The last case checks that both bounds of int64 are printed in full, sign included.
    const Case cases[] = {
        {{1500, 0, 300, 2}, R"({"activeSecs":1500,"overtimeSecs":0,"breakSecs":300,"activeSessions":2})"},
        {{-1, 10, -100, 0}, R"({"activeSecs":-1,"overtimeSecs":10,"breakSecs":-100,"activeSessions":0})"},
        {{kMin, kMax, kMin, kMax},
         R"({"activeSecs":-9223372036854775808,"overtimeSecs":9223372036854775807,)"
         R"("breakSecs":-9223372036854775808,"activeSessions":9223372036854775807})"},
    };
    for (const Case& c : cases) EXPECT_EQ(serialize_phase_stats(c.stats), c.json);
}

}  // namespace
}  // namespace corvane
