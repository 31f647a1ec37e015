// The URL opener's decisions: which addresses reach the opening function and what the page is told,
// with a recording opening function in place of the desktop.
#include "shell/plugins/opener_plugin.h"
#include "opener_test.h"
#include "test_app.h"

namespace corvane::shell {
namespace {

using nlohmann::json;
using test::invoke;

// Stands in for the desktop. Each URI the plugin passes to its opening function is appended to
// `opened`, and `result` is what that function returns, so a test can make opening fail by setting
// it.
struct Recorder {
    std::vector<std::string> opened;
    Status result = Ok{};
};

// The recorder is captured by reference, so it must outlive the returned Plugin. Every test here
// declares it before the plugin.
Plugin recording_opener(Recorder& recorder) {
    return make_opener_plugin([&recorder](const std::string& uri) -> Status {
        recorder.opened.push_back(uri);
        return recorder.result;
    });
}

TEST(OpenerPlugin, ScopeDecisions) {
    test::TestApp ctx;
    Recorder recorder;
    Plugin opener = recording_opener(recorder);
    ASSERT_TRUE(opener.setup(ctx.app, test::opener_context()).ok());

    struct Case {
        json args;
        bool opens;
    };
    // A null "with" counts as absent and opens. A string "with" is refused even for an allowed
    // address.
    const std::vector<Case> cases = {
        {{{"url", "https://corvane.example"}}, true},
        {{{"url", "https://corvane.example/help?q=1&x=$(id)"}}, true},
        {{{"url", "http://example.org/"}}, true},
        {{{"url", "mailto:help@corvane.example"}}, true},
        {{{"url", "tel:+441234567"}}, true},
        {{{"url", "https://corvane.example"}, {"with", nullptr}}, true},
        {{{"url", "https://corvane.example"}, {"with", "firefox"}}, false},
        {{{"url", "file:///etc/passwd"}}, false},
        {{{"url", "ftp://example.org/file"}}, false},
        {{{"url", "HTTPS://corvane.example"}}, false},
        {{{"url", "javascript:alert(1)"}}, false},
        {{{"url", "corvane://localhost/index.html"}}, false},
        {{{"url", " https://corvane.example"}}, false},
        {{{"url", "/usr/bin/xterm"}}, false},
        {{{"url", ""}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        // Cleared for each case so that the check on `opened` sees only this case's call.
        recorder.opened.clear();
        auto reply = invoke(opener, ctx.app, "open_url", c.args);
        const std::string url = c.args["url"];
        if (c.opens) {
            EXPECT_TRUE(reply.ok) << reply.value;
            EXPECT_EQ(reply.value, json(nullptr));
            EXPECT_EQ(recorder.opened, std::vector<std::string>{url});
        } else {
            EXPECT_FALSE(reply.ok);
            std::string expected = "Not allowed to open url " + url;
            // The refusal names the application only when "with" is a string. A null "with" adds
            // nothing to the message.
            if (c.args.contains("with") && c.args["with"].is_string()) {
                expected += " with " + c.args["with"].get<std::string>();
            }
            EXPECT_EQ(reply.value, json(expected));
            EXPECT_TRUE(recorder.opened.empty());
        }
    }
}

// Before setup there is no permission table, and the reply is the same refusal text that a scope
// gives. After setup with an empty AppContext, the missing "opener" scope refuses as well.
TEST(OpenerPlugin, NothingOpensBeforeSetUpOrWithoutAScope) {
    test::TestApp ctx;
    Recorder recorder;
    Plugin opener = recording_opener(recorder);
    auto reply = invoke(opener, ctx.app, "open_url", {{"url", "https://corvane.example"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, json("Not allowed to open url https://corvane.example"));

    ASSERT_TRUE(opener.setup(ctx.app, AppContext{}).ok());  // a table without an opener scope
    reply = invoke(opener, ctx.app, "open_url", {{"url", "https://corvane.example"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(recorder.opened.empty());
}

// Malformed arguments get "invalid arguments for plugin:opener|open_url: …" and an unknown command
// gets "Command … not found", both before anything is opened. A failure from the opening function
// itself reaches the page unchanged.
TEST(OpenerPlugin, BadArgumentsAndFailuresAreReported) {
    test::TestApp ctx;
    Recorder recorder;
    Plugin opener = recording_opener(recorder);
    ASSERT_TRUE(opener.setup(ctx.app, test::opener_context()).ok());
    struct Case {
        std::string command;
        InvokeArgs args;
        std::string error;
    };
    // Raw bytes in place of a JSON value are refused as not being a JSON object. A missing "url"
    // and a non-string "url" share one message.
    const std::vector<Case> cases = {
        {"open_url", RawBytes{104, 116}, "invalid arguments for plugin:opener|open_url: expected a JSON object"},
        {"open_url", json::object(), "invalid arguments for plugin:opener|open_url: 'url' must be a string"},
        {"open_url", json{{"url", 5}}, "invalid arguments for plugin:opener|open_url: 'url' must be a string"},
        {"open_url", json{{"url", "https://a.example"}, {"with", 1}},
         "invalid arguments for plugin:opener|open_url: 'with' must be a string"},
        {"open_path", json{{"path", "/etc"}}, "Command plugin:opener|open_path not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto reply = invoke(opener, ctx.app, c.command, c.args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.value, json(c.error));
    }
    // This one check covers every case above: none of them reached the opening function.
    EXPECT_TRUE(recorder.opened.empty());

    // Only now is the recorder made to fail. The address is allowed, so the reply is the opening
    // function's own error text.
    recorder.result = make_error("failed to open url https://a.example: no handler");
    auto reply = invoke(opener, ctx.app, "open_url", {{"url", "https://a.example"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, json("failed to open url https://a.example: no handler"));
}

}  // namespace
}  // namespace corvane::shell
