// Three real connections on one database file at the same time, as in a running program: the
// ticker's long-lived connection inserting a row per finished phase, the statistics connection
// reading today's totals over and over, and exit flushes, each opening a fresh connection, writing
// one row and closing. Every row must arrive, the totals must only ever grow, and no write may fail
// (neither reported by log_phase nor logged).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "db/phase_log.h"
#include "db/phase_stats.h"
#include "db_test_support.h"

namespace corvane {
namespace {

using testing::LogCapture;
using testing::TempDir;

constexpr int kTickerRows = 600;  // alternately "active" and "overtime"
constexpr int kFlushRows = 150;   // "break", one connection each
constexpr int64_t kBase = 1'700'000'000;

PhaseStats expected_totals() {
    PhaseStats e;
    for (int i = 0; i < kTickerRows; ++i) {
        if (i % 2 == 0) {
            e.active_secs += i + 1;
            ++e.active_sessions;
        } else {
            e.overtime_secs += i + 1;
        }
    }
    for (int i = 0; i < kFlushRows; ++i) e.break_secs += 7 + i;
    return e;
}

TEST(ConcurrentConnections, TickerStatisticsAndExitFlushLoseNoRow) {
    TempDir dir;
    const auto path = dir.path / "corvane.db";
    LogCapture log;
    {
        auto first = open_db(path);  // the set-up connection creates the file, as at start-up
        ASSERT_TRUE(first) << first.error().message;
    }

    std::atomic<int> writers_left{2};
    std::atomic<int> open_failures{0};
    std::atomic<int> write_failures{0};
    std::atomic<int> stats_failures{0};
    std::atomic<int> stats_reads{0};
    std::atomic<int> totals_went_back{0};
    std::string first_error;  // written by the stats thread only, read after join

    std::thread ticker([&] {
        auto db = open_db(path);
        if (!db) {
            ++open_failures;
        } else {
            for (int i = 0; i < kTickerRows; ++i) {
                const int64_t start = kBase + i * 1000;
                if (!log_phase(*db, i % 2 == 0 ? "active" : "overtime", start, start + i + 1)) ++write_failures;
            }
        }
        --writers_left;
    });
    std::thread flusher([&] {
        for (int i = 0; i < kFlushRows; ++i) {
            auto db = open_db(path);  // a fresh connection per flush, closed at the end of the scope
            if (!db) {
                ++open_failures;
                continue;
            }
            const int64_t start = kBase + 5'000'000 + i * 100;
            if (!log_phase(*db, "break", start, start + 7 + i)) ++write_failures;
        }
        --writers_left;
    });
    std::thread stats([&] {
        auto db = open_db(path);
        if (!db) {
            ++open_failures;
            return;
        }
        int64_t last_rows = 0;
        // Reads while the writers run, then once more after they are done.
        for (bool more = true; more;) {
            more = writers_left.load() > 0;
            auto got = stats_since(*db, 0);
            ++stats_reads;
            if (!got) {
                if (stats_failures++ == 0) first_error = got.error().message;
                continue;
            }
            const int64_t rows = got->active_secs + got->overtime_secs + got->break_secs;
            if (rows < last_rows) ++totals_went_back;
            last_rows = rows;
        }
    });
    ticker.join();
    flusher.join();
    stats.join();

    EXPECT_EQ(open_failures.load(), 0);
    EXPECT_EQ(write_failures.load(), 0);
    EXPECT_EQ(stats_failures.load(), 0) << first_error;
    EXPECT_EQ(totals_went_back.load(), 0);
    EXPECT_GT(stats_reads.load(), 1);
    for (const std::string& line : log.messages()) ADD_FAILURE() << "logged: " << line;

    auto db = open_db(path);
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_EQ(testing::query_int(*db, "SELECT count(*) FROM phases"), kTickerRows + kFlushRows);
    EXPECT_EQ(testing::query_int(*db, "SELECT count(DISTINCT id) FROM phases"), kTickerRows + kFlushRows);
    EXPECT_EQ(testing::query_int(*db, "SELECT count(*) FROM phases WHERE duration != ended - started"), 0);
    auto totals = stats_since(*db, 0);
    ASSERT_TRUE(totals) << totals.error().message;
    EXPECT_EQ(*totals, expected_totals());
    EXPECT_EQ(testing::query_texts(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace
}  // namespace corvane
