// A page command whose name is not UTF-8 text. The shell percent-decodes the name from the request
// address, so a page can send any bytes (fetch(".../ipc/%AD")); every rejection that quotes the
// name must still be answered once, as JSON text. (Found by ipc_request_fuzz: the reply used to
// throw from the JSON writer and end the program.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/builtin_plugins.h"
#include "shell/command_router.h"
#include "shell/event_hub.h"

namespace corvane::shell {
namespace {

TEST(CommandNameNotUtf8, EveryRejectionIsAnsweredOnceAsJson) {
    PermissionTable permissions;
    CommandGrant main_only;
    main_only.windows = {"main"};
    permissions.allowed["plugin:event|emit"].push_back(main_only);
    const CommandRouter router(permissions, builtin_plugins(std::make_shared<EventHub>(), AppContext{}),
                               [](PageCommand&) { return false; });

    struct Case {
        std::string name;
        bool local;
        std::string reply;  // after the bytes became U+FFFD
    };
    const std::vector<Case> cases{
        {"\xad", true, "Command \xef\xbf\xbd not found"},
        {"\xad", false, "Command \xef\xbf\xbd not allowed by ACL"},
        {"plugin:event|emi\xad\xadt", true, "Command plugin:event|emi\xef\xbf\xbd\xef\xbf\xbdt not allowed by ACL"},
        {"plugin:\xff|x", true, "Command plugin:\xef\xbf\xbd|x not allowed by ACL"},
        {"get_state\xc3", false, "Command get_state\xef\xbf\xbd not allowed by ACL"},
    };
    for (const Case& c : cases) {
        int replies = 0;
        std::string text;
        PageCommand command;
        command.name = c.name;
        command.window_label = "main";
        command.webview_label = "main";
        command.reply = Responder([&](bool ok, std::string json) {
            ++replies;
            EXPECT_FALSE(ok);
            text = std::move(json);
        });
        EXPECT_NO_THROW(router.route(command, CommandCaller{"main", "main", c.local, "corvane://localhost/index.html"}));
        EXPECT_EQ(replies, 1) << c.reply;
        const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(parsed.is_string()) << text;
        EXPECT_EQ(parsed.get<std::string>(), c.reply);
    }
}

}  // namespace
}  // namespace corvane::shell
