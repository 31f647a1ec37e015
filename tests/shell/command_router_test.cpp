// CommandRouter: the permission test runs before anything else, plug-in commands go to the
// plug-in of their name, the program's own names to its handler, every path replies once, and a
// failure escaping a handler is a fatal stop.
#include "shell/command_router.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "shell/builtin_plugins.h"

using namespace corvane;
using namespace corvane::shell;
using nlohmann::json;

namespace {

// Counts how often the responder fired and keeps the last ok flag and text, so each case can
// require exactly one reply.
struct Reply {
    int count = 0;
    bool ok = false;
    std::string json;
};

// The responder captures `reply` by reference, so `reply` must outlive the command and any reply
// it sends.
PageCommand make_command(const std::string& name, Reply& reply, json args = json::object()) {
    PageCommand command;
    command.name = name;
    command.args = std::move(args);
    command.window_label = "main";
    command.webview_label = "main";
    command.reply = Responder([&reply](bool ok, std::string text) {
        ++reply.count;
        reply.ok = ok;
        reply.json = std::move(text);
    });
    return command;
}

// Six plugin keys are granted to window "main" only. "plugin:demo|other" is not granted.
// "plugin:nobody|run" is granted but no plugin has that name. The program's own get_state is not
// in the table.
PermissionTable table() {
    PermissionTable t;
    CommandGrant main_only;
    main_only.windows = {"main"};
    for (const char* key : {"plugin:demo|run", "plugin:demo|throw", "plugin:menu|new", "plugin:event|listen",
                            "plugin:event|emit", "plugin:nobody|run"}) {
        t.allowed[key].push_back(main_only);
    }
    return t;
}

struct Calls {
    std::vector<std::string> plugin;
    std::vector<std::string> handler;
};

// The demo plugin records each command, throws on "throw" and otherwise resolves "ran". The
// built-in plugins follow it. The handler accepts only "get_state". `calls` is captured by
// reference and must outlive the router.
CommandRouter router(const PermissionTable& t, Calls& calls, std::shared_ptr<EventHub> hub) {
    Plugin demo;
    demo.name = "demo";
    demo.invoke = [&calls](PageCommand& command, std::string_view cmd) {
        calls.plugin.emplace_back(cmd);
        if (cmd == "throw") throw std::runtime_error("bad state");
        command.reply.resolve_json("\"ran\"");
    };
    std::vector<Plugin> plugins{demo};
    for (Plugin& p : builtin_plugins(hub, AppContext{})) plugins.push_back(std::move(p));
    return CommandRouter(t, std::move(plugins), [&calls](PageCommand& command) {
        // Returning false reports the name as not handled, and the router answers "not found".
        if (command.name != "get_state") return false;
        calls.handler.push_back(command.name);
        command.reply.resolve_json("{}");
        return true;
    });
}

}  // namespace

// The cases show the order of the checks. A caller that is not local is refused by the ACL even
// for the program's own names. Own names pass for any local window. Names and window labels are
// matched exactly, so "get_State" and a trailing space are not found and "Main" is refused. An
// ungranted plugin command is refused before any plugin lookup.
TEST(CommandRouter, Outcomes) {
    struct Case {
        std::string name;
        std::string window;
        bool local;
        bool ok;
        std::string reply;
        size_t plugin_calls;
        size_t handler_calls;
    };
    const std::vector<Case> cases{
        {"get_state", "main", true, true, "{}", 0, 1},
        {"get_state", "other", true, true, "{}", 0, 1},  // own commands: every local window
        {"get_state", "main", false, false, "\"Command get_state not allowed by ACL\"", 0, 0},
        {"get_State", "main", true, false, "\"Command get_State not found\"", 0, 0},
        {"get_state ", "main", true, false, "\"Command get_state  not found\"", 0, 0},
        {"plugin:demo|run", "main", true, true, "\"ran\"", 1, 0},
        {"plugin:demo|run", "Main", true, false, "\"Command plugin:demo|run not allowed by ACL\"", 0, 0},
        {"plugin:demo|run", "main", false, false, "\"Command plugin:demo|run not allowed by ACL\"", 0, 0},
        {"plugin:demo|other", "main", true, false, "\"Command plugin:demo|other not allowed by ACL\"", 0, 0},
        {"plugin:nobody|run", "main", true, false, "\"Command plugin:nobody|run not found\"", 0, 0},
        {"plugin:menu|new", "main", true, false,
         "\"Command plugin:menu|new is not available in this application\"", 0, 0},
    };
    const PermissionTable t = table();
    for (const Case& c : cases) {
        Calls calls;
        // A fresh router and fresh Calls per case keep the call counts per case.
        const CommandRouter r = router(t, calls, std::make_shared<EventHub>());
        Reply reply;
        PageCommand command = make_command(c.name, reply);
        command.window_label = c.window;
        command.webview_label = c.window;
        r.route(command, CommandCaller{c.window, c.window, c.local, "corvane://localhost/index.html"});
        EXPECT_EQ(reply.count, 1) << c.name;
        EXPECT_EQ(reply.ok, c.ok) << c.name;
        EXPECT_EQ(reply.json, c.reply) << c.name;
        EXPECT_EQ(calls.plugin.size(), c.plugin_calls) << c.name;
        EXPECT_EQ(calls.handler.size(), c.handler_calls) << c.name;
    }
}

// A failure that escapes a handler instead of a rejection is one the program does not handle: the
// process ends with 101 and the failure's message, and the page gets no reply.
TEST(CommandRouter, FailureEscapingAHandlerIsAFatalStopWithoutReply) {
    // The threadsafe style re-runs the test binary for the death test instead of forking the
    // current threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PermissionTable t = table();
    Calls calls;
    const CommandRouter r = router(t, calls, std::make_shared<EventHub>());
    Reply reply;
    PageCommand command = make_command("plugin:demo|throw", reply);
    // This responder prints "replied" to stderr, so any reply would show in the captured output,
    // which the matcher forbids.
    command.reply = Responder([](bool, std::string text) { std::fprintf(stderr, "replied %s\n", text.c_str()); });
    EXPECT_EXIT(r.route(command, CommandCaller{"main", "main", true, "corvane://localhost/index.html"}),
                ::testing::ExitedWithCode(101),
                ::testing::AllOf(::testing::HasSubstr("command plugin:demo|throw failed: bad state\n"),
                                 ::testing::Not(::testing::HasSubstr("replied"))));
}

// The event plugin from builtin_plugins shares `hub`. listen answers with an unsigned listener id.
// emit hands the payload to deliver as compact JSON text, "[1,2]", for the one listening view.
TEST(CommandRouter, EventPluginListensAndEmitsToListeningViews) {
    const PermissionTable t = table();
    Calls calls;
    auto hub = std::make_shared<EventHub>();
    std::vector<std::string> delivered;
    hub->set_deliver([&](const std::string& label, const std::string& event, const std::string& payload) {
        delivered.push_back(label + " " + event + " " + payload);
    });
    const CommandRouter r = router(t, calls, hub);
    const CommandCaller caller{"main", "main", true, "corvane://localhost/"};

    Reply listened;
    PageCommand listen = make_command("plugin:event|listen", listened,
                                      json{{"event", "tick"}, {"target", {{"kind", "Any"}}}, {"handler", 3}});
    r.route(listen, caller);
    ASSERT_TRUE(listened.ok) << listened.json;
    EXPECT_TRUE(json::parse(listened.json).is_number_unsigned());

    Reply emitted;
    PageCommand emit = make_command("plugin:event|emit", emitted, json{{"event", "tick"}, {"payload", {1, 2}}});
    r.route(emit, caller);
    EXPECT_TRUE(emitted.ok);
    EXPECT_EQ(delivered, (std::vector<std::string>{"main tick [1,2]"}));

    Reply bad;
    // Without an "event" key, the emit is rejected with text naming the missing key, and nothing
    // more is delivered.
    PageCommand missing = make_command("plugin:event|emit", bad, json{{"payload", 1}});
    r.route(missing, caller);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.json.find("missing required key event"), std::string::npos) << bad.json;
}

// A valid name needs the "plugin:" prefix and a non-empty plugin name and command around the '|'.
// Anything else gives no value.
TEST(SplitPluginCommand, Forms) {
    const std::vector<std::tuple<std::string, bool, std::string, std::string>> cases{
        {"plugin:store|load", true, "store", "load"},
        {"plugin:window|start_resize_dragging", true, "window", "start_resize_dragging"},
        {"plugin:store", false, "", ""},
        {"plugin:|load", false, "", ""},
        {"plugin:store|", false, "", ""},
        {"store|load", false, "", ""},
    };
    for (const auto& [name, valid, plugin, cmd] : cases) {
        const auto parts = split_plugin_command(name);
        ASSERT_EQ(parts.has_value(), valid) << name;
        if (parts) {
            EXPECT_EQ(parts->first, plugin);
            EXPECT_EQ(parts->second, cmd);
        }
    }
}

// Only the exact capitalised direction names parse. Lower case, unknown words and the empty string
// give no value.
TEST(ResizeDirection, Spellings) {
    EXPECT_EQ(parse_resize_direction("North"), ResizeDirection::North);
    EXPECT_EQ(parse_resize_direction("SouthWest"), ResizeDirection::SouthWest);
    EXPECT_EQ(parse_resize_direction("NorthEast"), ResizeDirection::NorthEast);
    EXPECT_FALSE(parse_resize_direction("north"));
    EXPECT_FALSE(parse_resize_direction("Up"));
    EXPECT_FALSE(parse_resize_direction(""));
}
