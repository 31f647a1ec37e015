// The ticker against a fake shell, a fake clock and a scripted idle source, with a real SQLite file:
// each case runs a number of iterations instantly and checks the log lines, the rows, the window
// requests and the "tick" events. Built for Linux and for Windows (tests/windows).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <tuple>

#include "db/connection.h"
#include "db/db_path.h"
#include "db/phase_log.h"
#include "support/fake_shell.h"
#include "log_capture.h"
#include "app/ticker.h"

namespace corvane {
namespace {

// A phases table whose rule refuses every row the program writes (all durations are >= 0 here).
constexpr const char* kRefusingTable =
    "CREATE TABLE phases (id INTEGER PRIMARY KEY AUTOINCREMENT, phase TEXT NOT NULL, started INTEGER NOT NULL, "
    "ended INTEGER NOT NULL, duration INTEGER NOT NULL CHECK (duration < 0))";

using test::FakeBackend;
using test::LogCapture;

constexpr int64_t T0 = 1'700'000'000;

struct Row {
    std::string phase;
    int64_t started, ended, duration;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.phase << " " << r.started << ".." << r.ended << " (" << r.duration << ")";
}

std::vector<Row> read_rows(const std::filesystem::path& file) {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT phase, started, ended, duration FROM phases ORDER BY id", -1, &st, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_int64(st, 1),
                            sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3)});
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// One ticker run: `iterations` loop passes; before pass i (1-based) the clock moves one second on,
// the scripted action for i runs, and the idle reading is idle_at(i). The main thread's queue is
// drained after every pass unless `drain` is false.
class TickerRun {
public:
    explicit TickerRun(const std::string& name)
        : dir_(std::filesystem::temp_directory_path() /
               ("corvane-ticker-" + name + "-" + std::to_string(std::random_device{}()))),
          backend(std::make_shared<FakeBackend>()),
          app(test::make_app(backend)),
          timer(std::make_shared<SharedTimer>()),
          cursor(std::make_shared<CursorState>(CursorRecord(PhaseCursor{"active", T0}))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        data_dir = dir_ / "data";
        log = std::make_unique<LogCapture>(dir_ / "debug.log");
    }
    ~TickerRun() {
        backend->queued.clear();  // tasks left unrun hold the handle, which holds the backend
        log.reset();
        std::filesystem::remove_all(dir_);
    }

    void run(int iterations) {
        int done = 0;
        bool probed = false;
        TickerHooks hooks;
        hooks.sleep_tick = [&] {
            ++done;
            ++clock;
            if (auto it = actions.find(done); it != actions.end()) it->second(*this);
        };
        hooks.query_idle_millis = [&]() -> Result<uint64_t> {
            if (!probed) {
                probed = true;
                if (!probe_ok) return make_error("no display");
            }
            return idle_at(done) * 1000 + 999;  // the fraction of a second is dropped
        };
        hooks.now = [&] { return clock; };
        hooks.data_dir = [&]() -> Result<std::filesystem::path> {
            if (!data_dir_found) return make_error("unknown path");
            return data_dir;
        };
        hooks.idle_source_name = "FakeIdleQuery";
        hooks.keep_going = [&] {
            if (drain && done > 0) backend->run_queued();
            return done < iterations;
        };
        run_ticker_with(app, timer, cursor, hooks);
    }

    std::vector<Row> rows() const { return read_rows(data_dir / "corvane.db"); }

    // Runs `sql` on the database file through a connection of its own (the file is made first when
    // missing, with a table of the caller's: the program's open keeps a table that exists).
    void sql(const std::string& statements) const {
        std::filesystem::create_directories(data_dir);
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((data_dir / "corvane.db").string().c_str(), &raw), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(raw, statements.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error != nullptr ? error : "");
        sqlite3_free(error);
        sqlite3_close(raw);
    }

    // A database made before the run: the program's schema and then `extra`.
    void prepare_database(const std::string& extra) const { sql(std::string(kPhaseSchema) + ";" + extra); }
    std::size_t count(const std::string& m) const { return log->count(m); }
    std::size_t break_requests() const { return count("overtime \u2014 opening break window") + count("break started \u2014 opening break window"); }
    std::string last_tick() const { return backend->emitted.empty() ? "" : backend->emitted.back().second; }

    void set_session(uint64_t secs) {
        auto s = timer->lock();
        (*s)->active_duration = secs;
        (*s)->remaining = secs;
    }

    std::filesystem::path dir_;
    std::shared_ptr<FakeBackend> backend;
    shell::AppHandle app;
    std::shared_ptr<SharedTimer> timer;
    std::shared_ptr<CursorState> cursor;
    std::unique_ptr<LogCapture> log;
    std::filesystem::path data_dir;
    bool data_dir_found = true;
    bool probe_ok = true;
    bool drain = true;
    int64_t clock = T0;
    std::function<uint64_t(int)> idle_at = [](int) { return 0; };
    std::map<int, std::function<void(TickerRun&)>> actions;
};

TEST(Ticker, StartLinesAndFirstQuietIteration) {
    TickerRun t("start");
    t.run(1);
    EXPECT_EQ(t.count("idle source: FakeIdleQuery"), 1u);
    EXPECT_EQ(t.count("logging phases to " + (t.data_dir / "corvane.db").string()), 1u);
    EXPECT_TRUE(t.rows().empty());
    EXPECT_EQ(t.break_requests(), 0u);
    for (const auto& m : t.log->messages()) EXPECT_EQ(m.find("logged phase"), std::string::npos) << m;
    ASSERT_EQ(t.backend->emitted.size(), 1u);
    EXPECT_EQ(t.backend->emitted[0].first, "tick");
    EXPECT_EQ(t.last_tick(),
              "{\"phase\":\"active\",\"remaining\":2699,\"idle\":false,\"idleSecs\":0,\"idleThreshold\":180,"
              "\"activeSecs\":2700,\"overtime\":0,\"breakElapsed\":0,\"onBreak\":false}");
    EXPECT_EQ(t.cursor->lock().value()->current.first, "active");
}

TEST(Ticker, StartingWhileAwayTurnsTheFirstSessionIntoABreak) {
    TickerRun t("away");
    t.idle_at = [](int) { return 200; };
    t.drain = false;
    t.run(1);
    EXPECT_EQ(t.rows(), (std::vector<Row>{{"active", T0, T0 + 1, 1}}));
    const auto lines = t.log->messages();
    const auto logged = std::find(lines.begin(), lines.end(), "logged phase 'active' (1s)");
    const auto started = std::find(lines.begin(), lines.end(), "break started \u2014 opening break window");
    ASSERT_NE(logged, lines.end());
    ASSERT_NE(started, lines.end());
    EXPECT_LT(logged, started);
    EXPECT_EQ(t.backend->queued.size(), 1u);
    EXPECT_NE(t.last_tick().find("\"phase\":\"break\""), std::string::npos);
    EXPECT_NE(t.last_tick().find("\"onBreak\":true"), std::string::npos);
    EXPECT_EQ(t.cursor->lock().value()->current.first, "break");
    EXPECT_EQ(t.cursor->lock().value()->current.second, T0 + 1);
}

TEST(Ticker, SessionRunningOutAsksOnceWhileTheWindowExists) {
    TickerRun t("overtime");
    t.set_session(3);
    t.run(8);
    EXPECT_EQ(t.rows(), (std::vector<Row>{{"active", T0, T0 + 3, 3}}));
    EXPECT_EQ(t.count("overtime \u2014 opening break window"), 1u);
    EXPECT_EQ(t.count("break window created"), 1u);
    EXPECT_EQ(t.backend->builds, 1);
    EXPECT_TRUE(t.backend->window_exists("alert"));
    EXPECT_EQ(t.backend->emitted.size(), 8u);
    EXPECT_NE(t.last_tick().find("\"overtime\":5"), std::string::npos) << t.last_tick();
}

TEST(Ticker, ClosedWindowIsAskedForAgainInOvertime) {
    TickerRun t("closed");
    t.set_session(2);
    t.actions[5] = [](TickerRun& r) { r.backend->windows.erase("alert"); };
    t.run(7);
    EXPECT_EQ(t.count("overtime \u2014 opening break window"), 2u);
    EXPECT_EQ(t.backend->builds, 2);
}

TEST(Ticker, SnoozeHoldsTheWindowBackUntilItsEndThenClearsIt) {
    TickerRun t("snooze");
    t.set_session(2);
    // Pass 4: the user snoozes for 10 minutes and the window closes itself.
    t.actions[4] = [](TickerRun& r) {
        (*r.timer->lock())->snooze_until = r.clock + 600;
        r.backend->windows.erase("alert");
    };
    int asked_at = 0;
    for (int i = 5; i <= 700; ++i) {
        t.actions[i] = [&asked_at, i](TickerRun& r) {
            if (asked_at == 0 && r.count("overtime \u2014 opening break window") == 2) asked_at = i - 1;
        };
    }
    t.run(700);
    EXPECT_EQ(t.count("overtime \u2014 opening break window"), 2u);
    // The snooze was set at clock T0+4 to end at T0+604: pass 604 is the first at or after its end.
    EXPECT_EQ(asked_at, 604);
    EXPECT_FALSE((*t.timer->lock())->snooze_until.has_value());
}

TEST(Ticker, DismissedOvertimeAsksNothingThroughTheFollowingBreak) {
    TickerRun t("dismissed");
    t.set_session(2);
    t.actions[4] = [](TickerRun& r) {
        (*r.timer->lock())->dismissed = true;
        r.backend->windows.erase("alert");
    };
    t.idle_at = [](int i) { return i >= 20 && i < 30 ? 500 : 0; };
    t.run(29);
    EXPECT_EQ(t.break_requests(), 1u);
    EXPECT_EQ(t.backend->builds, 1);
    EXPECT_EQ(t.cursor->lock().value()->current.first, "break");
}

TEST(Ticker, OvertimeTurningIntoABreakAsksNothingAndRecordsEachPhase) {
    TickerRun t("phases");
    t.set_session(2);
    t.idle_at = [](int i) { return i >= 5 && i < 9 ? 300 : 0; };
    t.run(10);
    EXPECT_EQ(t.rows(), (std::vector<Row>{{"active", T0, T0 + 2, 2},
                                          {"overtime", T0 + 2, T0 + 5, 3},
                                          {"break", T0 + 5, T0 + 9, 4}}));
    EXPECT_EQ(t.break_requests(), 1u);  // only the first overtime tick
    EXPECT_EQ(t.count("logged phase 'overtime' (3s)"), 1u);
    EXPECT_EQ(t.count("logged phase 'break' (4s)"), 1u);
    EXPECT_NE(t.last_tick().find("\"phase\":\"active\""), std::string::npos);
}

// The exit flush closes the cursor when it writes the phase in progress; the ticker, which runs on
// until the process ends, then records no phase change: a break that the flush wrote is not written
// again when a last reading (a display already gone reads as present) ends it.
TEST(Ticker, NoPhaseIsRecordedAfterTheExitFlushClosedTheCursor) {
    TickerRun t("closed");
    t.idle_at = [](int i) { return i >= 2 && i < 5 ? 300 : 0; };
    t.actions[4] = [](TickerRun& run) { (*run.cursor->lock())->closed = true; };
    t.run(6);
    EXPECT_EQ(t.rows(), (std::vector<Row>{{"active", T0, T0 + 2, 2}}));
    EXPECT_EQ(t.count("logged phase 'break' (3s)"), 0u);
    EXPECT_EQ(std::string((*t.cursor->lock())->current.first), "break");
}

// Each phase change says what became of the ended phase: "logged phase" only for a written row;
// after a failed insert (its own line from the write) or without a connection, that the row is held,
// since the next write or the exit flush may still take it; without a data folder, where not even
// the exit flush could write it, that it was not recorded. The break window and the ticks go on in
// every case.
TEST(Ticker, PhaseLinesSayWhatBecameOfThePhase) {
    enum class Db { Missing, Unopenable, RefusesInserts, Working };
    struct Case {
        const char* name;
        Db db;
        std::vector<std::string> expected;  // the lines from the first to the phase change
        std::size_t held;
    };
    const Case cases[] = {
        {"nodir", Db::Missing,
         {"idle source: FakeIdleQuery", "no app data dir (unknown path); phase logging disabled",
          "phase 'active' (2s) ended \u2014 not recorded, no database"},
         0},
        {"dbfail", Db::Unopenable,
         {"idle source: FakeIdleQuery", "DB open failed: ",
          "phase 'active' (2s) ended \u2014 no database, held for the exit flush (1 held)"},
         1},
        {"noinsert", Db::RefusesInserts,
         {"idle source: FakeIdleQuery", "logging phases to ",
          "failed to log phase: CHECK constraint failed: duration < 0",
          "phase 'active' (2s) ended \u2014 held for the next write (1 held)"},
         1},
        {"working", Db::Working, {"idle source: FakeIdleQuery", "logging phases to ", "logged phase 'active' (2s)"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickerRun t(c.name);
        t.data_dir_found = c.db != Db::Missing;
        if (c.db == Db::Unopenable) {
            // A folder where the database file should be: the open fails.
            std::filesystem::create_directories(t.data_dir / "corvane.db");
        }
        if (c.db == Db::RefusesInserts) t.sql(kRefusingTable);  // kept as it is by the open
        t.set_session(2);
        t.run(3);
        auto lines = t.log->messages();
        ASSERT_GE(lines.size(), c.expected.size());
        lines.resize(c.expected.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(c.expected[i], 0), 0u) << lines[i] << " should begin with " << c.expected[i];
        }
        EXPECT_EQ(t.count("overtime \u2014 opening break window"), 1u);
        EXPECT_EQ(t.backend->emitted.size(), 3u);
        EXPECT_EQ(t.cursor->lock().value()->current.first, "overtime");
        EXPECT_EQ(t.cursor->lock().value()->held.size(), c.held);
    }
}

// A database that turns inserts away while its gate is closed (as a full disk or another program's
// write lock would) and takes them again once it is open.
constexpr const char* kGatedTable =
    "CREATE TABLE gate (closed INTEGER NOT NULL); INSERT INTO gate VALUES (1);"
    "CREATE TRIGGER gate_closed BEFORE INSERT ON phases WHEN (SELECT closed FROM gate) "
    "BEGIN SELECT RAISE(ABORT, 'gate closed'); END";

// The lines the ticker writes about recording phases, in order.
std::vector<std::string> phase_lines(const TickerRun& t) {
    std::vector<std::string> out;
    for (const auto& m : t.log->messages()) {
        if (m.find("phase") != std::string::npos && m.rfind("logging phases", 0) != 0) out.push_back(m);
    }
    return out;
}

TEST(Ticker, PhasesThatCannotBeWrittenAreHeldAndGoInWithTheNextWrite) {
    TickerRun t("held");
    t.prepare_database(kGatedTable);
    t.set_session(2);
    t.idle_at = [](int i) { return i >= 5 && i < 9 ? 300 : 0; };  // away from pass 5 to 8
    t.actions[7] = [](TickerRun& r) { r.sql("UPDATE gate SET closed = 0"); };
    t.run(10);
    EXPECT_EQ(phase_lines(t), (std::vector<std::string>{
                                  "failed to log phase: gate closed",
                                  "phase 'active' (2s) ended \u2014 held for the next write (1 held)",
                                  "failed to log phase: gate closed",
                                  "phase 'overtime' (3s) ended \u2014 held for the next write (2 held)",
                                  "wrote 2 held phase row(s)",
                                  "logged phase 'break' (4s)",
                              }));
    // Each row keeps the times of its phase, not of the write that finally took it.
    EXPECT_EQ(t.rows(), (std::vector<Row>{{"active", T0, T0 + 2, 2},
                                          {"overtime", T0 + 2, T0 + 5, 3},
                                          {"break", T0 + 5, T0 + 9, 4}}));
    EXPECT_TRUE(t.cursor->lock().value()->held.empty());
    EXPECT_EQ(t.break_requests(), 1u);
    EXPECT_EQ(t.backend->emitted.size(), 10u);
}

TEST(Ticker, PastTheLimitTheOldestHeldPhaseIsDroppedWithALine) {
    TickerRun t("held-limit");
    t.prepare_database(kGatedTable);
    t.cursor->lock().value()->held = HeldPhases(2);
    t.set_session(2);
    t.idle_at = [](int i) { return i >= 5 && i < 9 ? 300 : 0; };
    t.run(10);
    EXPECT_EQ(t.count("phase 'break' (4s) ended \u2014 held for the next write (2 held)"), 1u);
    EXPECT_EQ(t.count("held phase rows over their limit of 2 \u2014 dropped the oldest, 'active' from " +
                      std::to_string(T0) + " to " + std::to_string(T0 + 2) + " (2s)"),
              1u);
    EXPECT_TRUE(t.rows().empty());
    EXPECT_EQ(t.cursor->lock().value()->held.rows(),
              (std::vector<PhaseRow>{{"overtime", T0 + 2, T0 + 5}, {"break", T0 + 5, T0 + 9}}));
}

TEST(Ticker, PrunesRowsOlderThanTheRetentionOnce) {
    TickerRun t("retention");
    const int64_t cutoff = T0 - 180 * 86400;
    {
        std::filesystem::create_directories(t.data_dir);
        auto db = open_db(t.data_dir / "corvane.db");
        ASSERT_TRUE(db.ok()) << db.error().message;
        ASSERT_TRUE(log_phase(*db, "active", cutoff - 100, cutoff - 2));
        ASSERT_TRUE(log_phase(*db, "break", cutoff - 2, cutoff - 1));
        ASSERT_TRUE(log_phase(*db, "active", cutoff - 1, cutoff));  // ends exactly at the cut-off: kept
    }
    t.run(0);
    EXPECT_EQ(t.count("retention: pruned 2 phase row(s) older than 180 days"), 1u);
    EXPECT_EQ(t.rows(), (std::vector<Row>{{"active", cutoff - 1, cutoff, 1}}));

    TickerRun again("retention-none");
    again.run(0);
    for (const auto& m : again.log->messages()) EXPECT_EQ(m.rfind("retention:", 0), std::string::npos) << m;
}

TEST(Ticker, MissingIdleSourceShowsTheNoticeAndNeverTicks) {
    TickerRun t("noidle");
    t.probe_ok = false;
    t.drain = false;
    t.run(5);
    EXPECT_EQ(t.count("no idle source available (no display); automatic breaks are disabled"), 1u);
    EXPECT_EQ(t.count("no working idle source \u2014 showing the unsupported-system notice and halting the timer"), 1u);
    EXPECT_TRUE(t.backend->emitted.empty());
    EXPECT_FALSE(std::filesystem::exists(t.data_dir));
    ASSERT_EQ(t.backend->run_queued(), 1u);
    ASSERT_TRUE(t.backend->window_exists("unsupported"));
    EXPECT_EQ(t.backend->windows["unsupported"]->window_spec.title, "Corvane \u2014 unsupported system");
    EXPECT_EQ(t.count("unsupported-system window created"), 1u);
    EXPECT_EQ(t.cursor->lock().value()->current.second, T0);
}

TEST(Ticker, BrokenLockEndsOnlyTheTicker) {
    for (bool break_timer : {true, false}) {
        SCOPED_TRACE(break_timer ? "timer" : "cursor");
        TickerRun t(break_timer ? "broken-timer" : "broken-cursor");
        if (break_timer) t.timer->mark_broken();
        else t.cursor->mark_broken();
        t.run(5);
        EXPECT_TRUE(t.backend->emitted.empty());
        EXPECT_TRUE(t.rows().empty());
    }
}

TEST(Ticker, IdleSecondsDropTheFractionAndCountAFailureAsPresent) {
    EXPECT_EQ(idle_seconds_of(Result<uint64_t>(uint64_t{1999})), 1u);
    EXPECT_EQ(idle_seconds_of(Result<uint64_t>(uint64_t{999})), 0u);
    EXPECT_EQ(idle_seconds_of(Result<uint64_t>(make_error("x"))), 0u);
}

}  // namespace
}  // namespace corvane
