// The command handler as the shell calls it: name matching, refusals that change nothing, the
// bodies of the timer, window, log and exit commands, one reply per handled call, replies sent only
// once every lock is released, and the fatal stop on a broken timer lock through the real router.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_commands.h"
#include "app/handle_invoke.h"
#include "app/program_state.h"
#include "app_context/embedded_config.h"
#include "app_context/permissions.h"
#include "shell/builtin_plugins.h"
#include "shell/command_router.h"
#include "db/connection.h"
#include "db/phase_log.h"
#include "log/log.h"
#include "support/fake_shell.h"
#include "timer/clock.h"
#include "timer/snapshot.h"

namespace corvane::commands {
namespace {

using nlohmann::json;
using shell::InvokeArgs;
using shell::PageCommand;

struct Outcome {
    bool handled = false;
    int replies = 0;
    bool ok = false;
    std::string json;  // the last reply
};

// The program as set-up leaves it when the database could not be opened (StatsDb holds no
// connection), over a fake shell whose main-thread tasks run at once.
class HandleInvoke : public ::testing::Test {
protected:
    test::FakeApp app{test::MainThreadTasks::RunAtOnce, "com.corvane.test"};
    ProgramState program;
    std::shared_ptr<SharedTimer> timer_record = program.app_state.timer;

    void SetUp() override { program.stats_db = std::make_shared<StatsDb>(); }

    // A call of `name` from the window `window` whose replies are recorded in `out`; `on_reply` runs
    // after each reply is recorded.
    PageCommand page_command(const std::string& name, InvokeArgs args, const std::string& window, Outcome& out,
                             std::function<void()> on_reply = nullptr) {
        PageCommand command;
        command.name = name;
        command.args = std::move(args);
        command.window_label = window;
        command.webview_label = window;
        command.app = app.handle;
        command.reply = shell::Responder([&out, on_reply = std::move(on_reply)](bool ok, std::string text) {
            ++out.replies;
            out.ok = ok;
            out.json = std::move(text);
            if (on_reply) on_reply();
        });
        return command;
    }

    Outcome invoke(const std::string& name, InvokeArgs args = json::object(), const std::string& window = "main",
                   std::function<void()> on_reply = nullptr) {
        Outcome out;
        PageCommand command = page_command(name, std::move(args), window, out, std::move(on_reply));
        out.handled = handle_invoke(program, command);
        return out;
    }

    Outcome invoke_text(const std::string& name, const char* args_json) { return invoke(name, json::parse(args_json)); }

    TimerState timer() { return **timer_record->lock(); }
    void set_timer(const TimerState& t) { **timer_record->lock() = t; }
    std::string snapshot_json() { return serialize_snapshot(build_snapshot(timer())); }
};

TEST_F(HandleInvoke, NamesOutsideTheTwelveAreHandedBack) {
    for (const char* name : {"get_State", "get_state ", " get_state", "GET_STATE", "get_stat", "get_states", "",
                             "quit", "plugin:window|close"}) {
        const Outcome out = invoke(name, json{{"activeMin", 1}});
        EXPECT_FALSE(out.handled) << name;
        EXPECT_EQ(out.replies, 0) << name;
    }
    EXPECT_FALSE(invoke(std::string("quit_app\0", 9)).handled);  // an embedded NUL is part of the name
    EXPECT_EQ(timer(), TimerState{});
    EXPECT_TRUE(app.backend->exit_requests.empty());
}

TEST_F(HandleInvoke, RefusedArgumentsAnswerTheExactTextAndChangeNothing) {
    struct Case {
        const char* name;
        const char* args;
        const char* rejection;
    };
    const Case cases[] = {
        {"set_active_duration", "{}",
         "invalid args `activeMin` for command `set_active_duration`: command set_active_duration missing "
         "required key activeMin"},
        {"set_active_duration", "{\"activeMin\":null}",
         "invalid args `activeMin` for command `set_active_duration`: invalid type: null, expected u64"},
        {"set_active_duration", "{\"activeMin\":-5}",
         "invalid args `activeMin` for command `set_active_duration`: invalid value: integer `-5`, expected u64"},
        {"set_active_duration", "{\"activeMin\":2.5}",
         "invalid args `activeMin` for command `set_active_duration`: invalid type: floating point `2.5`, "
         "expected u64"},
        {"set_active_duration", "{\"activeMin\":50.0}",
         "invalid args `activeMin` for command `set_active_duration`: invalid type: floating point `50.0`, "
         "expected u64"},
        {"set_active_duration", "{\"activeMin\":\"50\"}",
         "invalid args `activeMin` for command `set_active_duration`: invalid type: string \"50\", expected u64"},
        {"set_active_duration", "{\"activemin\":50}",
         "invalid args `activeMin` for command `set_active_duration`: command set_active_duration missing "
         "required key activeMin"},
        {"set_idle_threshold", "[600]",
         "invalid args `idleSecs` for command `set_idle_threshold`: command set_idle_threshold missing required "
         "key idleSecs"},
        {"set_idle_threshold", "{\"idleSecs\":true}",
         "invalid args `idleSecs` for command `set_idle_threshold`: invalid type: boolean `true`, expected u64"},
        {"snooze_overtime", "{\"minutes\":\"10\"}",
         "invalid args `minutes` for command `snooze_overtime`: invalid type: string \"10\", expected i64"},
        {"snooze_overtime", "{\"minutes\":9223372036854775808}",
         "invalid args `minutes` for command `snooze_overtime`: invalid value: integer `9223372036854775808`, "
         "expected i64"},
        {"get_stats", "{\"since\":9223372036854775808}",
         "invalid args `since` for command `get_stats`: invalid value: integer `9223372036854775808`, expected i64"},
        {"get_stats", "{\"since\":1.7e9}",
         "invalid args `since` for command `get_stats`: invalid type: floating point `1700000000.0`, expected i64"},
        {"get_stats", "null", "invalid args `since` for command `get_stats`: command get_stats missing required key since"},
        {"set_widget_view", "{\"enabled\":1}",
         "invalid args `enabled` for command `set_widget_view`: invalid type: integer `1`, expected a boolean"},
        {"set_always_on_top", "{\"enabled\":\"true\"}",
         "invalid args `enabled` for command `set_always_on_top`: invalid type: string \"true\", expected a boolean"},
        {"set_always_on_top", "{\"enabled\":{}}",
         "invalid args `enabled` for command `set_always_on_top`: invalid type: map, expected a boolean"},
        {"log_line", "{\"message\":42}",
         "invalid args `message` for command `log_line`: invalid type: integer `42`, expected a string"},
        {"log_line", "{\"message\":[\"a\"]}",
         "invalid args `message` for command `log_line`: invalid type: sequence, expected a string"},
    };
    for (const Case& c : cases) {
        const Outcome out = invoke_text(c.name, c.args);
        EXPECT_TRUE(out.handled) << c.name << " " << c.args;
        EXPECT_EQ(out.replies, 1);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.json, json(c.rejection).dump()) << c.name << " " << c.args;
    }
    EXPECT_EQ(timer(), TimerState{});
    EXPECT_EQ(app.backend->tasks_run, 0);
}

TEST_F(HandleInvoke, BytesPayloadIsRefusedByCommandsWithAnArgumentAndIgnoredByTheOthers) {
    const InvokeArgs bytes = std::vector<uint8_t>{0x7b, 0x7d};
    const Outcome refused = invoke("set_active_duration", bytes);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, json("invalid args `activeMin` for command `set_active_duration`: command "
                                 "set_active_duration expected a value for key activeMin but the IPC call used a "
                                 "bytes payload")
                                .dump());
    EXPECT_EQ(invoke("log_line", bytes).json,
              json("invalid args `message` for command `log_line`: command log_line expected a value for key "
                   "message but the IPC call used a bytes payload")
                  .dump());
    // Commands without an argument ignore whatever arrives.
    const InvokeArgs anything[] = {json::object(), json::array(), json(nullptr), json("x"), json(3.5), bytes,
                                   json{{"activeMin", 0}}};
    for (const InvokeArgs& args : anything) {
        for (const char* name : {"get_state", "dismiss_overtime", "get_version", "was_autostarted", "quit_app"}) {
            const Outcome out = invoke(name, args);
            EXPECT_TRUE(out.handled && out.ok && out.replies == 1) << name << " " << out.json;
        }
    }
    EXPECT_EQ(timer().active_duration, DEFAULT_ACTIVE_SECS);
}

TEST_F(HandleInvoke, SetActiveDurationRestartsTheCountdownUnlessABreakIsDue) {
    struct Case {
        const char* label;
        TimerState before;
        uint64_t minutes;
        uint64_t active_duration;
        uint64_t remaining;
    };
    TimerState running;  // a session with 10 minutes left
    running.remaining = 600;
    TimerState overtime;
    overtime.break_due = true;
    overtime.remaining = 0;
    overtime.overtime = 42;
    TimerState on_break = overtime;
    on_break.on_break = true;
    const Case cases[] = {
        {"zero gives one minute", {}, 0, 60, 60},
        {"one minute", {}, 1, 60, 60},
        {"running session restarts", running, 45, 2700, 2700},
        {"overtime keeps remaining", overtime, 50, 3000, 0},
        {"break keeps remaining", on_break, 50, 3000, 0},
        {"wraps on overflow", {}, 0x4000000000000001ull, 60, 60},  // (2^62 + 1) * 60 mod 2^64 = 60
        {"largest u64", {}, 18446744073709551615ull, 18446744073709551615ull * 60, 18446744073709551615ull * 60},
    };
    for (const Case& c : cases) {
        set_timer(c.before);
        const Outcome out = invoke("set_active_duration", json{{"activeMin", c.minutes}, {"idleSecs", 999}});
        ASSERT_TRUE(out.ok) << c.label;
        TimerState expected = c.before;
        expected.active_duration = c.active_duration;
        expected.remaining = c.remaining;
        EXPECT_EQ(timer(), expected) << c.label;  // only these two fields; idleSecs ignored
        EXPECT_EQ(out.json, snapshot_json()) << c.label;        // the reply shows the change
    }
    set_timer(overtime);
    EXPECT_EQ(json::parse(invoke_text("set_active_duration", R"({"activeMin":50})").json)["activeSecs"], 3000);
}

TEST_F(HandleInvoke, SetIdleThresholdHasAFloorOfFiveSeconds) {
    const std::pair<uint64_t, uint64_t> cases[] = {{0, 5}, {3, 5}, {5, 5}, {6, 6}, {600, 600},
                                                   {18446744073709551615ull, 18446744073709551615ull}};
    TimerState idle_user;  // the idle flag waits for the next tick
    idle_user.idle = true;
    idle_user.idle_secs = 30;
    for (const auto& [given, stored] : cases) {
        set_timer(idle_user);
        const Outcome out = invoke("set_idle_threshold", json{{"idleSecs", given}});
        ASSERT_TRUE(out.ok);
        TimerState expected = idle_user;
        expected.idle_threshold = stored;
        EXPECT_EQ(timer(), expected) << given;
        EXPECT_EQ(out.json, snapshot_json());
    }
}

TEST_F(HandleInvoke, SnoozeSetsItsEndFromTheClockAndNothingElse) {
    const std::pair<int64_t, int64_t> cases[] = {{-10, 0}, {0, 0}, {10, 600}, {30, 1800}};
    TimerState dismissed;
    dismissed.dismissed = true;
    dismissed.snooze_until = 5;
    for (const auto& [minutes, delay] : cases) {
        set_timer(dismissed);
        const int64_t before = now_unix_secs();
        const Outcome out = invoke("snooze_overtime", json{{"minutes", minutes}});
        const int64_t after = now_unix_secs();
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.json, "null");
        const TimerState t = timer();
        ASSERT_TRUE(t.snooze_until.has_value());
        EXPECT_GE(*t.snooze_until, before + delay) << minutes;
        EXPECT_LE(*t.snooze_until, after + delay) << minutes;
        TimerState expected = dismissed;
        expected.snooze_until = t.snooze_until;
        EXPECT_EQ(t, expected);
    }
    // Signed arithmetic that wraps instead of failing: the largest i64 minutes still answer.
    set_timer({});
    EXPECT_TRUE(invoke("snooze_overtime", json{{"minutes", INT64_MAX}}).ok);
    EXPECT_TRUE(timer().snooze_until.has_value());
}

TEST_F(HandleInvoke, DismissActsInAnyPhase) {
    TimerState on_break;
    on_break.break_due = on_break.on_break = true;
    for (const TimerState& before : {TimerState{}, on_break}) {
        set_timer(before);
        const Outcome out = invoke("dismiss_overtime", json{{"enabled", false}});
        EXPECT_EQ(out.json, "null");
        TimerState expected = before;
        expected.dismissed = true;
        EXPECT_EQ(timer(), expected);
    }
}

TEST_F(HandleInvoke, ReadOnlyRepliesAndNoEvents) {
    TimerState t;
    t.remaining = 17;
    t.idle_secs = 3;
    set_timer(t);
    const Outcome state_reply = invoke("get_state", json::array(), "alert");
    EXPECT_TRUE(state_reply.ok);
    EXPECT_EQ(state_reply.json, snapshot_json());
    EXPECT_EQ(invoke("get_version").json, "\"1.0.0\"");
    EXPECT_EQ(invoke("was_autostarted").json, "false");  // the test binary runs without the flag
    EXPECT_EQ(app.backend->emitted.size(), 0u);
}

// Replies go out only after the command let go of its lock: the reply callback checks that another
// thread can take the lock at that moment.
TEST_F(HandleInvoke, RepliesOnlyAfterEveryLockIsReleased) {
    auto lock_free_now = [](auto& guarded, std::future<void>& pending) {
        pending = std::async(std::launch::async, [&guarded] { (void)guarded.lock(); });
        return pending.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    };
    const std::pair<const char*, json> calls[] = {
        {"get_state", json::object()},           {"set_active_duration", {{"activeMin", 5}}},
        {"set_idle_threshold", {{"idleSecs", 9}}}, {"snooze_overtime", {{"minutes", 1}}},
        {"dismiss_overtime", json::object()},
    };
    for (const auto& [name, args] : calls) {
        std::future<void> pending;
        bool free_at_reply = false;
        const Outcome out = invoke(name, args, "main", [&] { free_at_reply = lock_free_now(*timer_record, pending); });
        EXPECT_EQ(out.replies, 1);
        EXPECT_TRUE(free_at_reply) << name;
    }
    std::future<void> pending;
    bool free_at_reply = false;
    const Outcome out = invoke("get_stats", json{{"since", 0}}, "main",
                               [&] { free_at_reply = lock_free_now(*program.stats_db, pending); });
    EXPECT_EQ(out.replies, 1);
    EXPECT_TRUE(free_at_reply);
}

// What a failure inside a command means is decided in one place, the shell's command router: here
// the program's handler runs behind the real router, with the compiled-in permission table and the
// shell's own plug-ins. A broken timer lock is a fatal stop: exit code 101, the failure on standard
// error, and no reply to the page.
TEST_F(HandleInvoke, BrokenTimerLockThroughTheRouterIsAFatalStopWithoutReply) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PermissionTable table = resolve_permission_table(embedded_config().permissions);
    const shell::CommandRouter router(table, shell::builtin_plugins(std::make_shared<shell::EventHub>(), AppContext{}),
                                      [this](PageCommand& command) { return handle_invoke(program, command); });
    auto route = [&](const std::string& name, const json& args) {
        Outcome out;
        PageCommand command =
            page_command(name, args, "main", out, [&out] { std::fprintf(stderr, "replied %s\n", out.json.c_str()); });
        router.route(command, CommandCaller{"main", "main", true, "corvane://localhost/index.html"});
        return out;
    };

    timer_record->mark_broken();
    const std::pair<const char*, json> calls[] = {
        {"get_state", json::object()},           {"set_active_duration", {{"activeMin", 5}}},
        {"set_idle_threshold", {{"idleSecs", 9}}}, {"snooze_overtime", {{"minutes", 1}}},
        {"dismiss_overtime", json::object()},
    };
    for (const auto& [name, args] : calls) {
        EXPECT_EXIT(route(name, args), ::testing::ExitedWithCode(101),
                    ::testing::AllOf(::testing::HasSubstr(std::string("command ") + name +
                                                          " failed: lock poisoned by a failed thread"),
                                     ::testing::Not(::testing::HasSubstr("replied"))))
            << name;
    }
    // A refused argument takes no lock, so it is still answered; so are commands that do not touch
    // the timer.
    const Outcome refused = route("set_active_duration", json::object());
    EXPECT_EQ(refused.replies, 1);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(route("get_version", json::object()).json, "\"1.0.0\"");
    // The shell's own plug-ins answer bad input with a rejection, never with a stop.
    const Outcome odd = route("plugin:event|emit_to", json{{"event", "e"}, {"target", {{"kind", 5}}}});
    EXPECT_EQ(odd.replies, 1);
    EXPECT_FALSE(odd.ok);
}

// A page tells the shell that its start has run to its end through the shell's window plug-in:
// granted to the program's own pages in its three windows, and only ever for the caller's own
// window, whatever label the page names.
TEST_F(HandleInvoke, PageStartedMarksTheCallersOwnWindowOnly) {
    const PermissionTable table = resolve_permission_table(embedded_config().permissions);
    const shell::CommandRouter router(table, shell::builtin_plugins(std::make_shared<shell::EventHub>(), AppContext{}),
                                      [this](PageCommand& command) { return handle_invoke(program, command); });
    auto main = app.backend->add_window("main");
    auto alert = app.backend->add_window("alert");
    struct Case {
        const char* window;
        bool local;
        json args;
        bool ok;
        std::vector<std::string> main_calls, alert_calls;
    };
    const std::vector<std::string> marked{"mark_page_started"}, none;
    const Case cases[] = {
        {"main", true, json::object(), true, marked, none},
        {"alert", true, json{{"label", "main"}}, true, none, marked},
        {"main", true, json{{"label", "nowhere"}}, true, marked, none},
        {"main", false, json::object(), false, none, none},       // a page from elsewhere
        {"settings", true, json::object(), false, none, none},    // a window without the grant
    };
    for (const Case& c : cases) {
        main->calls.clear();
        alert->calls.clear();
        Outcome out;
        PageCommand command = page_command("plugin:window|page_started", c.args, c.window, out);
        router.route(command, CommandCaller{c.window, c.window, c.local,
                                            c.local ? "corvane://localhost/index.html" : "https://elsewhere.example/"});
        EXPECT_EQ(out.replies, 1) << c.window << " " << c.args.dump();
        EXPECT_EQ(out.ok, c.ok) << c.window << " " << c.args.dump() << ": " << out.json;
        EXPECT_EQ(main->calls, c.main_calls) << c.window << " " << c.args.dump();
        EXPECT_EQ(alert->calls, c.alert_calls) << c.window << " " << c.args.dump();
    }
}

TEST_F(HandleInvoke, StatsRejectUnavailableAndPoisonedOnEveryCall) {
    for (int call = 0; call < 2; ++call) {
        for (int64_t since : {INT64_MIN, int64_t{0}, INT64_MAX}) {
            const Outcome out = invoke("get_stats", json{{"since", since}});
            EXPECT_TRUE(out.handled);
            EXPECT_FALSE(out.ok);
            EXPECT_EQ(out.json, "\"stats database unavailable\"");
        }
    }
    program.stats_db->mark_broken();
    for (int call = 0; call < 2; ++call) {
        const Outcome out = invoke("get_stats", json{{"since", 0}});
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.json, "\"stats DB lock poisoned\"");
    }
    EXPECT_TRUE(program.stats_db->broken());
}

TEST_F(HandleInvoke, StatsAnswerFromARealDatabaseFile) {
    char tmpl[] = "/tmp/corvane-stats-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    {
        auto db = open_db(dir / "corvane.db");
        ASSERT_TRUE(db.ok()) << db.error().message;
        ASSERT_TRUE(log_phase(*db, "active", 1000, 2500));
        ASSERT_TRUE(log_phase(*db, "break", 2500, 2800));
        ASSERT_TRUE(log_phase(*db, "active", 2800, 2810));
        ASSERT_TRUE(log_phase(*db, "active", 10, 20));  // started before `since`
        **program.stats_db->lock() = std::move(db.value());
    }
    const Outcome out = invoke("get_stats", json{{"since", 1000}});
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.json, R"({"activeSecs":1510,"overtimeSecs":0,"breakSecs":300,"activeSessions":2})");
    **program.stats_db->lock() = std::nullopt;
    std::filesystem::remove_all(dir);
}

// The statistics connection follows its path: after the file there was removed and another put in
// its place (as another connection of the program does after setting a damaged file aside), the
// totals are those of the file now at the path.
TEST_F(HandleInvoke, StatsComeFromTheFileNowAtThePath) {
    char tmpl[] = "/tmp/corvane-stats-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    const std::filesystem::path path = dir / "corvane.db";
    {
        auto db = open_db(path);
        ASSERT_TRUE(db.ok()) << db.error().message;
        ASSERT_TRUE(log_phase(*db, "active", 1000, 2500));
        **program.stats_db->lock() = std::move(db.value());
    }
    EXPECT_EQ(invoke("get_stats", json{{"since", 0}}).json,
              R"({"activeSecs":1500,"overtimeSecs":0,"breakSecs":0,"activeSessions":1})");
    std::filesystem::rename(path, dir / "corvane.db.corrupt-1");
    {
        auto fresh = open_db(path);
        ASSERT_TRUE(fresh.ok()) << fresh.error().message;
        ASSERT_TRUE(log_phase(*fresh, "break", 2500, 2800));
    }
    const Outcome out = invoke("get_stats", json{{"since", 0}});
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.json, R"({"activeSecs":0,"overtimeSecs":0,"breakSecs":300,"activeSessions":0})");
    **program.stats_db->lock() = std::nullopt;
    std::filesystem::remove_all(dir);
}

TEST_F(HandleInvoke, StatsBeforeSetUpAreUnavailable) {
    program.stats_db.reset();  // set-up has not run
    const Outcome out = invoke("get_stats", json{{"since", 0}});
    EXPECT_TRUE(out.handled);
    EXPECT_EQ(out.json, "\"stats database unavailable\"");
}

// The window commands change window "main" (whichever window sent them) inside the hand-over, so
// the window has changed when the reply goes out; the widget view saves its size in the program's
// PrevMainSize and restores it from there.
TEST_F(HandleInvoke, WindowCommandsChangeMainBeforeReplying) {
    WindowSettings main_settings;
    main_settings.label = "main";
    main_settings.width = 460;
    main_settings.height = 600;
    main_settings.min_width = 400;
    main_settings.min_height = 460;
    app.handle.core()->config.windows = {main_settings};
    auto main = app.backend->add_window("main");
    using Calls = std::vector<std::string>;
    struct Call {
        const char* name;
        const char* window;
        bool enabled;
        Calls expected;
    };
    const Call calls[] = {
        {"set_widget_view", "main", true, {"set_resizable false", "set_min_size L300x384", "set_size L300x384"}},
        {"set_widget_view", "alert", false,
         {"set_resizable true", "set_size P920x1200", "set_min_size L400x460", "hide", "show", "set_focus"}},
        {"set_always_on_top", "unsupported", true, {"set_always_on_top true"}},
        {"set_always_on_top", "main", false, {"set_always_on_top false"}},
    };
    for (const Call& c : calls) {
        main->calls.clear();
        Calls at_reply;
        const Outcome out = invoke(c.name, json{{"enabled", c.enabled}}, c.window, [&] { at_reply = main->calls; });
        EXPECT_EQ(out.json, "null");
        EXPECT_EQ(at_reply, c.expected) << c.name << " from " << c.window;
    }

    // The event loop has gone: the hand-over fails, nothing changes, and the reply is null.
    main->calls.clear();
    app.backend->end_loop();
    EXPECT_EQ(invoke("set_widget_view", json{{"enabled", true}}).json, "null");
    EXPECT_EQ(invoke("set_always_on_top", json{{"enabled", true}}).json, "null");
    EXPECT_TRUE(main->calls.empty());
}

TEST_F(HandleInvoke, QuitQueuesExitCodeZeroAndRepliesNull) {
    const Outcome out = invoke("quit_app", json{{"code", 3}});
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.json, "null");
    EXPECT_EQ(app.backend->exit_requests, std::vector<int>{0});
}

TEST_F(HandleInvoke, QuitWhenTheLoopHasGoneRunsThePreExitCleanUpAndEndsWithCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    app.backend->end_loop();
    EXPECT_EXIT(invoke("quit_app"), ::testing::ExitedWithCode(0), "pre-exit clean-up, exit code 0");
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A debug log file in a folder of its own, set as the log's file from construction to finish().
struct TempDebugLog {
    std::filesystem::path dir;
    TempDebugLog() {
        char dir_template[] = "/tmp/corvane-commands-XXXXXX";
        dir = mkdtemp(dir_template);
        auto file = platform::open_append_file((dir / "debug.log").string());
        EXPECT_TRUE(file) << file.error().message;
        if (file) set_log_file(std::move(*file));
    }
    ~TempDebugLog() { std::filesystem::remove_all(dir); }
    // Closes the file and returns what was written to it.
    std::string finish() {
        set_log_file(platform::AppendFile());
        return read_file(dir / "debug.log");
    }
};

// A page's text may carry what another site sent it ("latest" of the update check): one call writes
// one line, its control characters escaped, blanks and everything else unchanged.
TEST_F(HandleInvoke, LogLineWritesOneLineWithControlCharactersEscaped) {
    TempDebugLog log;
    const std::string message = "  [update] result: latest v9.9.9\n[2025-01-01 00:00:00.000] [corvane] FORGED\tx  ";
    EXPECT_EQ(invoke("log_line", json{{"message", message}, {"level", "x"}}).json, "null");
    EXPECT_EQ(invoke("log_line", json{{"message", ""}}).json, "null");
    const std::string written = log.finish();
    EXPECT_NE(written.find("] [corvane]   [update] result: latest v9.9.9\\n[2025-01-01 00:00:00.000] [corvane] "
                           "FORGED\\tx  \n"),
              std::string::npos)
        << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
    EXPECT_NE(written.find("] [corvane] \n"), std::string::npos) << written;
}

// The messages of the lines in a debug log, without their time stamps.
std::vector<std::string> messages_of(const std::string& written) {
    std::vector<std::string> lines;
    std::istringstream in(written);
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("] [corvane] ") + 12));
    return lines;
}

// A page that writes lines without end (a site answering the update check thousands of times a
// second) gets a burst, then a steady trickle; the log says once when it starts dropping, and the
// count of the lines dropped since the last count comes before each line written. The notes take
// tokens like the lines. Time is given, not read, so the test does not depend on the machine's pace.
TEST(LineBudgetLog, DropsLinesOverTheBudgetAndSaysHowMany) {
    TempDebugLog log;
    LineBudget budget(10, 3, LineBudget::Notes::own_lines);
    const auto t0 = LineBudget::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 1000; ++i) log_line(budget, t0, "flood " + std::to_string(i));  // 3 written
    log_line(budget, t0 + std::chrono::milliseconds(50), "too soon");  // the announcement's token is owed
    log_line(budget, t0 + std::chrono::milliseconds(300), "two tokens later");  // the count's and its own
    log_line(budget, t0 - std::chrono::seconds(5), "a clock that went back");  // earns nothing
    log_line(budget, t0 + std::chrono::seconds(60), "a minute later");
    log_line(budget, t0 + std::chrono::seconds(60), "and its burst");
    const std::vector<std::string> expected = {
        "flood 0", "flood 1", "flood 2",
        "log_line: the pages write more than 10 lines a second \u2014 dropping lines until they slow down",
        "log_line: dropped 998 lines of the pages", "two tokens later",
        "log_line: dropped 1 line of the pages", "a minute later",  // the same run: no second announcement
        "and its burst",
    };
    EXPECT_EQ(messages_of(log.finish()), expected);
}

// The program's own budget under an hour of flood, 50 lines a second: a few thousand lines in all
// (the notes included), page lines written all through the hour, and every dropped line counted
// exactly once by the time the next line after the flood is written.
TEST(LineBudgetLog, AnHourOfFloodWritesAFewThousandLinesAndCountsEveryDroppedLine) {
    TempDebugLog log;
    ProgramState program;
    const auto t0 = LineBudget::Clock::time_point{} + std::chrono::hours(1);
    uint64_t sent = 0;
    testing::internal::CaptureStderr();  // the lines written are copied to standard error too
    for (int ms = 0; ms < 3600 * 1000; ms += 20) {
        log_line(program.page_lines, t0 + std::chrono::milliseconds(ms), "flood " + std::to_string(sent++));
    }
    log_line(program.page_lines, t0 + std::chrono::hours(2), "after the flood");
    ++sent;
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = messages_of(log.finish());

    uint64_t written = 0, counted = 0, announced = 0, in_last_hour_quarter = 0;
    for (const std::string& line : lines) {
        uint64_t n = 0;
        if (line.starts_with("flood ")) {
            ++written;
            if (std::stoull(line.substr(6)) >= sent * 3 / 4) ++in_last_hour_quarter;
        } else if (line == "after the flood") {
            ++written;
        } else if (std::sscanf(line.c_str(), "log_line: dropped %" SCNu64 " line", &n) == 1) {
            counted += n;
        } else if (line == "log_line: the pages write more than one line a second \u2014 dropping lines until they slow down") {
            ++announced;
        } else {
            ADD_FAILURE() << "unexpected line: " << line;
        }
    }
    EXPECT_LE(lines.size(), 200u + 3600u + 2u) << "burst, one a second, the announcement and the line after";
    EXPECT_GE(lines.size(), 3600u);
    EXPECT_EQ(announced, 1u);
    EXPECT_GT(in_last_hour_quarter, 300u) << "the trickle goes on through the hour";
    EXPECT_EQ(written + counted, sent) << "every dropped line counted once";
    EXPECT_EQ(lines.back(), "after the flood");
}

}  // namespace
}  // namespace corvane::commands
