// The set-up hook and the exit flush against a fake shell, with the real data-folder lookup (pointed
// at a temporary XDG_DATA_HOME) and a real SQLite file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "app/program_state.h"
#include "app/setup_app.h"
#include "db/connection.h"
#include "log_capture.h"
#include "support/fake_shell.h"
#include "timer/clock.h"

namespace corvane {
namespace {

// A phases table whose rule refuses every row the program writes (all durations are >= 0 here).
constexpr const char* kRefusingTable =
    "CREATE TABLE phases (id INTEGER PRIMARY KEY AUTOINCREMENT, phase TEXT NOT NULL, started INTEGER NOT NULL, "
    "ended INTEGER NOT NULL, duration INTEGER NOT NULL CHECK (duration < 0))";

struct Row {
    std::string phase;
    int64_t started, ended;
};

std::vector<Row> read_rows(const std::filesystem::path& file) {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT phase, started, ended FROM phases ORDER BY id", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_int64(st, 1),
                                sqlite3_column_int64(st, 2)});
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

class SetupExit : public ::testing::Test {
public:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("corvane-setup-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        ::unsetenv("DISPLAY");  // the ticker started by set-up finds no idle source and stops at once
        data_dir = root / "com.corvane.app";
        log = std::make_unique<test::LogCapture>(root / "debug.log");
    }
    void TearDown() override {
        log.reset();
        std::filesystem::remove_all(root);
    }

    // Waits (at most 2 s) for the ticker thread's window request and runs it as the main thread would.
    std::size_t run_ticker_request() {
        for (int i = 0; i < 100 && backend->queued_count() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return backend->run_queued();
    }

    // The cursor as the ticker would have left it, with `held` as the rows it could not write.
    void put_cursor(std::string_view label, int64_t start, const std::vector<PhaseRow>& held = {}) {
        program.cursor = std::make_shared<CursorState>(CursorRecord(PhaseCursor{label, start}));
        auto record = program.cursor->lock();
        for (const PhaseRow& row : held) EXPECT_FALSE((*record)->held.hold(row).has_value());
    }

    std::filesystem::path root, data_dir;
    std::unique_ptr<test::LogCapture> log;
    std::shared_ptr<test::FakeBackend> backend = std::make_shared<test::FakeBackend>();
    shell::AppHandle app = test::make_app(backend);
    ProgramState program;
    sqlite3* locker = nullptr;  // another program's connection, holding the write lock
};

TEST_F(SetupExit, FlushWritesThePhaseInProgress) {
    std::filesystem::create_directories(data_dir);
    const int64_t start = now_unix_secs() - 300;
    put_cursor("break", start);
    flush_on_exit(program, app);
    const auto rows = read_rows(data_dir / "corvane.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].phase, "break");
    EXPECT_EQ(rows[0].started, start);
    EXPECT_GE(rows[0].ended, start + 300);
    EXPECT_EQ(log->count("flushed final phase 'break' (" + std::to_string(rows[0].ended - start) + "s) on exit"), 1u);
}

// The flush takes the phase in progress once: it closes the cursor, and a second flush writes nothing.
TEST_F(SetupExit, FlushClosesTheCursorAndWritesThePhaseOnce) {
    std::filesystem::create_directories(data_dir);
    const int64_t start = now_unix_secs() - 60;
    put_cursor("break", start);
    flush_on_exit(program, app);
    EXPECT_TRUE((*program.cursor->lock())->closed);
    flush_on_exit(program, app);
    const auto rows = read_rows(data_dir / "corvane.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(log->count("flushed final phase 'break' (" + std::to_string(rows[0].ended - start) + "s) on exit"), 1u);
}

// The rows the ticker held go in before the final phase, in one transaction; with a phase in
// progress that has not lasted a second they go in alone.
TEST_F(SetupExit, FlushWritesTheHeldRowsBeforeTheFinalPhase) {
    for (const bool final_lasted : {true, false}) {
        SCOPED_TRACE(final_lasted ? "with the final phase" : "held rows only");
        std::filesystem::remove_all(data_dir);
        std::filesystem::create_directories(data_dir);
        log.reset();
        log = std::make_unique<test::LogCapture>(root / "debug.log");
        const int64_t now = now_unix_secs();
        const int64_t start = final_lasted ? now - 300 : now + 100;
        const std::vector<PhaseRow> held = {{"active", now - 900, now - 600}, {"overtime", now - 600, now - 300}};
        put_cursor("break", start, held);
        flush_on_exit(program, app);
        const auto rows = read_rows(data_dir / "corvane.db");
        ASSERT_EQ(rows.size(), final_lasted ? 3u : 2u);
        for (std::size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(rows[i].phase, held[i].phase);
            EXPECT_EQ(rows[i].started, held[i].started);
            EXPECT_EQ(rows[i].ended, held[i].ended);
        }
        std::vector<std::string> expected = {"wrote 2 held phase row(s)"};
        if (final_lasted) {
            EXPECT_EQ(rows[2].phase, "break");
            EXPECT_EQ(rows[2].started, start);
            expected.push_back("flushed final phase 'break' (" + std::to_string(rows[2].ended - start) + "s) on exit");
        }
        EXPECT_EQ(log->messages(), expected);
        EXPECT_TRUE((*program.cursor->lock())->held.empty());
    }
}

TEST_F(SetupExit, FlushWritesNothingForAPhaseThatHasNotLasted) {
    std::filesystem::create_directories(data_dir);
    put_cursor("active", now_unix_secs() + 100);  // at or after now: nothing has passed
    flush_on_exit(program, app);
    EXPECT_FALSE(std::filesystem::exists(data_dir / "corvane.db"));
    EXPECT_TRUE(log->messages().empty());
}

// Rows that the flush cannot write are said to be lost, after the reason: all of them, the final
// phase with the held rows, also when none was held.
TEST_F(SetupExit, FlushFailuresAreLoggedAndEveryLostRowIsCounted) {
    const auto lost = [](int rows) {
        return "exit flush: " + std::to_string(rows) + " phase row(s) not written \u2014 lost";
    };
    const auto refusing_table = [](SetupExit& t) {
        // A table with a rule of its own, which the open keeps as it is: the insert fails.
        std::filesystem::create_directories(t.data_dir);
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((t.data_dir / "corvane.db").c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, kRefusingTable, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    };
    struct Case {
        const char* name;
        std::function<void(SetupExit&)> arrange;
        bool held;  // one row held by the ticker besides the final phase
        std::vector<std::string> line_prefixes;
    };
    const std::vector<Case> cases = {
        {"no data folder", [](SetupExit&) { ::unsetenv("XDG_DATA_HOME"); ::setenv("HOME", "relative", 1); }, true,
         {"exit flush: no app data dir (unknown path)", lost(2)}},
        {"folder not created by the flush", [](SetupExit&) {}, false, {"exit flush: DB open failed: ", lost(1)}},
        {"broken cursor", [](SetupExit& t) { t.program.cursor->mark_broken(); }, true,
         {"exit flush: phase cursor unusable (lock poisoned); final phase and held rows not written"}},
        {"insert refused", refusing_table, true, {"failed to log phase: CHECK constraint failed: duration < 0", lost(2)}},
        {"insert refused, nothing held", refusing_table, false,
         {"failed to log phase: CHECK constraint failed: duration < 0", lost(1)}},
        {"write lock held by another program until the exit",  // waits out the 5 s busy time-out
         [](SetupExit& t) {
             std::filesystem::create_directories(t.data_dir);
             ASSERT_EQ(sqlite3_open((t.data_dir / "corvane.db").c_str(), &t.locker), SQLITE_OK);
             const std::string sql = "PRAGMA journal_mode=WAL;" + std::string(kPhaseSchema) + "; BEGIN IMMEDIATE";
             ASSERT_EQ(sqlite3_exec(t.locker, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
         },
         true, {"failed to log phase: database is locked", lost(2)}},
    };
    const char* home = std::getenv("HOME");
    const std::string saved_home = home != nullptr ? home : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend = std::make_shared<test::FakeBackend>();
        app = test::make_app(backend);
        program.cursor.reset();
        std::filesystem::remove_all(data_dir);
        log.reset();  // before the next capture: its end empties the log slot
        log = std::make_unique<test::LogCapture>(root / "debug.log");
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        const int64_t now = now_unix_secs();
        std::vector<PhaseRow> held;
        if (c.held) held.push_back({"active", now - 120, now - 60});
        put_cursor("overtime", now - 60, held);
        c.arrange(*this);
        flush_on_exit(program, app);
        sqlite3_close(std::exchange(locker, nullptr));
        ::setenv("HOME", saved_home.c_str(), 1);
        const auto lines = log->messages();
        ASSERT_EQ(lines.size(), c.line_prefixes.size()) << (lines.empty() ? "" : lines.back());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(c.line_prefixes[i], 0), 0u) << lines[i];
        }
        EXPECT_TRUE(read_rows(data_dir / "corvane.db").empty());
    }
}

TEST_F(SetupExit, FlushWithoutSetUpWritesNothing) {
    std::filesystem::create_directories(data_dir);
    flush_on_exit(program, app);  // a launch that never reached set-up has no phase in progress
    EXPECT_FALSE(std::filesystem::exists(data_dir / "corvane.db"));
    EXPECT_TRUE(log->messages().empty());
}

TEST_F(SetupExit, SetupMakesCursorAndStatsStartsTheTickerAndHidesMainOnClose) {
    auto main = backend->add_window("main");
    const int64_t before = now_unix_secs();
    ASSERT_TRUE(setup_app(program, app).ok());

    ASSERT_TRUE(program.cursor);
    const PhaseCursor pair = (*program.cursor->lock())->current;
    EXPECT_EQ(pair.first, "active");
    EXPECT_GE(pair.second, before);
    ASSERT_TRUE(program.stats_db);
    EXPECT_TRUE((*program.stats_db->lock())->has_value());
    EXPECT_TRUE(std::filesystem::exists(data_dir / "corvane.db"));

    ASSERT_EQ(main->handlers.size(), 1u);
    shell::WindowEvent close{shell::WindowEventKind::CloseRequested};
    main->handlers[0](close);
    EXPECT_TRUE(close.prevent_close);
    EXPECT_EQ(main->calls, (std::vector<std::string>{"hide"}));

    // The ticker runs on its own thread; without an idle source it asks for the notice and stops.
    ASSERT_EQ(run_ticker_request(), 1u);
    EXPECT_TRUE(backend->window_exists("unsupported"));
}

TEST_F(SetupExit, SetupWithoutADatabaseKeepsNoConnection) {
    std::filesystem::create_directories(data_dir / "corvane.db");  // a folder where the file belongs
    ASSERT_TRUE(setup_app(program, app).ok());
    ASSERT_TRUE(program.stats_db);
    EXPECT_FALSE((*program.stats_db->lock())->has_value());
    const auto lines = log->messages();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& m) { return m.rfind("stats DB open failed: ", 0) == 0; }));
    EXPECT_EQ(run_ticker_request(), 1u);
}

}  // namespace
}  // namespace corvane
