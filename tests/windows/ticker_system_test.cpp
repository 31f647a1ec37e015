// The ticker with the program's own hooks on Windows, under Wine: the user's idle time from
// GetLastInputInfo, the data folder from the shell's lookup (the roaming application-data folder)
// and the real database file in it. The loop runs on a big-stack thread of the platform layer while
// the test's thread plays the event loop of a fake shell and builds the windows the ticker asks
// for. Only the one-second sleep and the wall clock are replaced, so that several iterations run at
// once. The ticker's rules are tested case by case in tests/program/ticker_test.cpp (built here too).
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <thread>

#include "../program/log_capture.h"
#include "app/ticker.h"
#include "db/connection.h"
#include "db/phase_stats.h"
#include "platform/big_stack_thread.h"
#include "platform/idle_time.h"
#include "support/fake_shell.h"
#include "win_test_util.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using wintest::roaming_folder;

constexpr int64_t T0 = 1'700'000'000;
constexpr std::size_t TICKER_STACK_BYTES = 8 * 1024 * 1024;

// No input ever reaches a Wine session without a display, so the idle time only grows. The
// threshold is set to a reading taken before the run: the ticker's first own reading reaches it,
// which turns the first session into a break. A reading that failed (counted as 0) or came from
// anywhere else would leave the session running.
TEST(WinTicker, TheUsersIdleTimeEndsTheSessionAndTheRowLandsInTheRoamingDatabase) {
    const fs::path data = roaming_folder() / L"com.corvane.app";
    ASSERT_FALSE(roaming_folder().empty());
    fs::remove_all(data);
    wintest::TempDir logs("corvane-ticker");
    test::LogCapture log(logs.path() / L"debug.log");

    uint64_t idle_before = 0;
    ASSERT_TRUE(wintest::wait_until([&] {
        Result<uint64_t> idle = platform::query_idle_millis();
        idle_before = idle ? *idle : 0;
        return idle_before >= 2000;
    }));
    const uint64_t threshold = idle_before / 1000;

    test::FakeApp app(test::MainThreadTasks::QueueFromOthers);  // this thread is the main thread
    auto timer = std::make_shared<SharedTimer>();
    (*timer->lock())->idle_threshold = threshold;
    auto cursor = std::make_shared<CursorState>(CursorRecord(PhaseCursor{"active", T0}));

    TickerHooks hooks = system_ticker_hooks(app.handle);
    int passes = 0;
    int64_t clock = T0;
    hooks.sleep_tick = [&] {
        ++passes;
        ++clock;
    };
    hooks.now = [&] { return clock; };
    hooks.keep_going = [&] { return passes < 3; };

    platform::BigStackOutcome outcome;
    std::thread starter([&] {
        outcome = platform::run_with_stack(TICKER_STACK_BYTES,
                                           [&] { run_ticker_with(app.handle, timer, cursor, hooks); });
        app.backend->end_loop();
    });
    app.backend->run_loop();  // builds the windows the ticker asks for, until the ticker has ended
    starter.join();
    ASSERT_EQ(outcome.kind, platform::BigStackOutcome::Finished) << outcome.reason;
    Result<uint64_t> idle_after = platform::query_idle_millis();
    ASSERT_TRUE(idle_after.ok());

    const fs::path db_file = data / L"corvane.db";
    const std::vector<std::string> lines = log.messages();
    const std::vector<std::string> expected = {
        "idle source: GetLastInputInfo",
        "logging phases to " + db_file.string(),
        "logged phase 'active' (1s)",
        "break started \u2014 opening break window",
        "break window created",
    };
    EXPECT_EQ(lines, expected);

    // Three ticks: the first one already on break, with the idle time the system reported.
    ASSERT_EQ(app.backend->emitted.size(), 3u);
    const std::string& first = app.backend->emitted[0].second;
    EXPECT_NE(first.find("\"phase\":\"break\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"onBreak\":true"), std::string::npos) << first;
    const auto at = first.find("\"idleSecs\":");
    ASSERT_NE(at, std::string::npos);
    const uint64_t idle_secs = std::stoull(first.substr(at + 11));
    EXPECT_GE(idle_secs, threshold);
    EXPECT_LE(idle_secs, *idle_after / 1000);
    EXPECT_EQ(app.backend->builds, 1);
    EXPECT_TRUE(app.backend->window_exists("alert"));

    // The finished session is a row of the file in the roaming folder, and counts in the totals.
    {
        Result<DbConnection> db = open_db(db_file);
        ASSERT_TRUE(db.ok()) << db.error().message;
        Result<PhaseStats> totals = stats_since(*db, T0);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        EXPECT_EQ(*totals, (PhaseStats{1, 0, 0, 1}));
    }
    EXPECT_EQ(cursor->lock().value()->current.first, "break");
    fs::remove_all(data);
}

}  // namespace
}  // namespace corvane
