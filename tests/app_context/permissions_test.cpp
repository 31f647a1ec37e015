// The permission table built from the compiled-in grants, the test of page commands and the
// opener's URL scope.
#include <gtest/gtest.h>

#include <map>

#include "app_context/embedded_config.h"
#include "app_context/permissions.h"

namespace corvane {
namespace {

// The table is resolved once, on first call, from the embedded configuration and then shared by
// every test here through this function-local static. resolve_permission_table throws on bad data
// (see RefusesBadData), so bad embedded grants would surface as an exception in whichever test
// calls this first.
const PermissionTable& table() {
    static const PermissionTable t = resolve_permission_table(embedded_config().permissions);
    return t;
}

// CommandCaller is filled in aggregate order: window label, web-view label, whether the page is
// local, and the page URL. Both labels get the same text, so a grant can match it either by window
// or by web view.
CommandCaller local_page(std::string_view label) { return {label, label, true, "corvane://localhost/index.html"}; }
// This caller has the same labels as a local page but is flagged not local and carries an outside
// URL. Every embedded grant is local-only, so each check from such a caller is refused.
CommandCaller remote_page(std::string_view label) { return {label, label, false, "https://elsewhere.example/"}; }

// CommandGrant is compared as one whole value: window patterns, web-view patterns, the local flag,
// remote URL patterns, and an optional last field that these grants leave unset. Any embedded
// grant that differs in any field, such as one with another window list or a remote URL, fails
// this test.
TEST(PermissionTable, EveryGrantIsForTheThreeWindowsOnLocalPages) {
    const CommandGrant expected{{"alert", "main", "unsupported"}, {}, true, {}, std::nullopt};
    for (const auto& [key, grants] : table().allowed) {
        ASSERT_FALSE(grants.empty()) << key;
        for (const CommandGrant& g : grants) EXPECT_EQ(g, expected) << key;
    }
    EXPECT_TRUE(table().denied.empty());
    EXPECT_TRUE(table().command_scopes.empty());
    EXPECT_FALSE(table().app_permissions);
    ASSERT_EQ(table().global_scopes.size(), 1u);
    // A UrlScope holds the allow patterns first and the deny patterns second. The opener scope is
    // the only global scope and has an empty deny list.
    const UrlScope opener{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
    EXPECT_EQ(table().global_scopes.at("opener"), opener);
}

// A command that two permission sets grant holds two grants; the second changes nothing.
TEST(PermissionTable, DoubledGrantActsAsOne) {
    // The listen command holds two grants because two permission sets name it, while load holds
    // one. The loop below checks that, for every caller, both commands get the same verdict and
    // the same number of matching grants.
    ASSERT_EQ(table().allowed.at("plugin:event|listen").size(), 2u);
    ASSERT_EQ(table().allowed.at("plugin:store|load").size(), 1u);
    const CommandCaller callers[] = {local_page("main"), local_page("alert"), local_page("Main"),
                                     remote_page("main"), {"main", "other", true, ""}, {"x", "main", true, ""}};
    for (const CommandCaller& caller : callers) {
        // "listen" holds two grants, "plugin:store|load" one: the outcome is the same for every caller.
        Status twice = check_command(table(), "plugin:event|listen", caller);
        Status once = check_command(table(), "plugin:store|load", caller);
        EXPECT_EQ(twice.ok(), once.ok()) << caller.window_label;
        EXPECT_EQ(matching_grants(table(), "plugin:event|listen", caller).size(),
                  matching_grants(table(), "plugin:store|load", caller).size());
    }
    // Worked case: local_page("main") fits both identical grants of listen, yet matching_grants
    // returns just 1. Equal grants are therefore counted once.
    EXPECT_EQ(matching_grants(table(), "plugin:event|listen", local_page("main")).size(), 1u);
}

struct AclCase {
    const char* name;
    CommandCaller caller;
    bool allowed;
};

// Commands missing from the table are refused, for example open_path or set_always_on_top. Names
// without the "plugin:" prefix are the program's own commands and pass for any local label. A key
// must match exactly, so a trailing space or different letter case refuses the command.
TEST(CheckCommand, OutcomesForThePagesOfTheProgram) {
    const AclCase cases[] = {
        {"plugin:opener|open_path", local_page("main"), false},
        {"plugin:opener|reveal_item_in_dir", local_page("main"), false},
        {"plugin:opener|open_url", local_page("main"), true},
        {"plugin:opener|open_url", local_page("unsupported"), true},
        {"plugin:window|set_always_on_top", local_page("main"), false},
        {"plugin:window|set_size", local_page("alert"), false},
        {"plugin:window|show", local_page("main"), false},
        {"plugin:window|set_focus", local_page("alert"), false},
        {"plugin:window|close", local_page("alert"), true},
        {"plugin:window|close", local_page("main"), true},
        {"plugin:window|close", local_page("unsupported"), true},
        {"plugin:window|start_resize_dragging", local_page("main"), true},
        {"plugin:window|internal_toggle_maximize", local_page("main"), true},
        {"plugin:store|set", local_page("main"), true},
        {"plugin:autostart|enable", local_page("main"), true},
        {"plugin:app|shell_version", local_page("main"), true},
        {"plugin:app|show", local_page("main"), false},
        {"plugin:app|set_app_theme", local_page("main"), false},
        {"plugin:event|listen", local_page("alert"), true},
        // Every other plug-in command that the pages and their library call.
        {"plugin:store|load", local_page("main"), true},
        {"plugin:store|get", local_page("main"), true},
        {"plugin:store|save", local_page("main"), true},
        {"plugin:resources|close", local_page("main"), true},
        {"plugin:autostart|disable", local_page("main"), true},
        {"plugin:autostart|is_enabled", local_page("main"), true},
        {"plugin:event|unlisten", local_page("unsupported"), true},
        {"plugin:event|emit", local_page("main"), true},
        {"plugin:event|emit_to", local_page("alert"), true},
        {"plugin:window|start_dragging", local_page("main"), true},
        {"plugin:window|hide", local_page("main"), true},
        {"plugin:window|minimize", local_page("main"), true},
        {"plugin:window|page_started", local_page("main"), true},
        // A label that is not exactly one of the three gets no plug-in command.
        {"plugin:window|close", local_page("Main"), false},
        {"plugin:window|close", local_page("ALERT"), false},
        {"plugin:event|listen", local_page("settings"), false},
        {"plugin:event|listen", local_page(""), false},
        // The program's own commands: open to local pages whatever the label.
        {"get_state", local_page("main"), true},
        {"get_state", local_page("Main"), true},
        {"quit_app", local_page("anything"), true},
        // A page from elsewhere can invoke nothing, own commands included.
        {"get_state", remote_page("main"), false},
        {"plugin:event|listen", remote_page("main"), false},
        {"plugin:window|close", remote_page("alert"), false},
        // Names that only look like plug-in commands.
        {"plugin:", local_page("main"), false},
        {"plugin:event|", local_page("main"), false},
        {"plugin:event|listen ", local_page("main"), false},
        {"plugin:Event|listen", local_page("main"), false},
    };
    for (const AclCase& c : cases) {
        // Every refusal has one wording. For example, a refused plugin:window|close gives "Command
        // plugin:window|close not allowed by ACL", whichever rule caused the refusal.
        Status st = check_command(table(), c.name, c.caller);
        EXPECT_EQ(st.ok(), c.allowed) << c.name << " from '" << c.caller.window_label << "'";
        if (!st.ok()) {
            EXPECT_EQ(st.error().message, "Command " + std::string(c.name) + " not allowed by ACL");
        }
    }
}

// The structured binding names grants but never uses it. Only the key is checked, against each of
// the three labels, from a local page.
TEST(CheckCommand, EveryKeyIsOpenToAllThreeWindows) {
    for (const auto& [key, grants] : table().allowed) {
        for (const char* label : {"main", "alert", "unsupported"}) {
            EXPECT_TRUE(check_command(table(), key, local_page(label)).ok()) << key << " " << label;
        }
    }
}

// The rules beyond this program's data: denial first, web-view patterns, remote grants, and the
// flag that puts the program's own commands under the table.
TEST(CheckCommand, RulesOfAHandMadeTable) {
    // This table starts with no global scopes and app_permissions false. Only the entries added
    // below are in it.
    PermissionTable t;
    const CommandGrant local{{"main"}, {}, true, {}, std::nullopt};
    t.allowed["plugin:store|get"] = {local};
    t.allowed["plugin:store|set"] = {local};
    // The same grant is both allowed and denied for set. The case below expects a refusal, so the
    // denied map is consulted before the allowed one.
    t.denied["plugin:store|set"] = {local};
    // This grant has no window patterns, only the web-view pattern "web-*". A caller with web view
    // "web-1" is accepted whatever its window label, while web view "main" is refused.
    t.allowed["plugin:event|listen"] = {CommandGrant{{}, {"web-*"}, true, {}, std::nullopt}};
    t.allowed["plugin:opener|open_url"] = {CommandGrant{{"main"}, {}, false, {"https://trusted.example/*"}, std::nullopt}};
    // get_state is listed, but quit_app is not. Both still pass below, because own commands skip
    // the table while app_permissions is false.
    t.allowed["get_state"] = {local};

    const AclCase cases[] = {
        {"plugin:store|get", local_page("main"), true},
        {"plugin:store|set", local_page("main"), false},  // denied wins over allowed
        {"plugin:event|listen", {"main", "web-1", true, ""}, true},  // web-view pattern alone suffices
        {"plugin:event|listen", {"main", "main", true, ""}, false},
        {"plugin:opener|open_url", {"main", "main", false, "https://trusted.example/page"}, true},
        {"plugin:opener|open_url", {"main", "main", false, "https://other.example/"}, false},
        {"plugin:opener|open_url", local_page("main"), false},  // a remote grant does not fit a local page
        {"get_state", local_page("main"), true},
        {"quit_app", local_page("main"), true},
    };
    for (const AclCase& c : cases) {
        EXPECT_EQ(check_command(t, c.name, c.caller).ok(), c.allowed) << c.name;
    }
    // Once the flag is set, own commands need an allowed entry. get_state has one and still
    // passes, while quit_app has none and is now refused.
    t.app_permissions = true;  // own commands are now tested like plug-in commands
    EXPECT_TRUE(check_command(t, "get_state", local_page("main")).ok());
    EXPECT_FALSE(check_command(t, "quit_app", local_page("main")).ok());
}

// The with field names the program to open the URL with. Both cases that give it expect a refusal
// even for URLs the scope allows, and the message then ends with " with <program>".
struct UrlCase {
    const char* url;
    std::optional<std::string_view> with;
    bool allowed;
};

TEST(CheckOpenUrl, OpenerScopeOfTheProgram) {
    const UrlCase cases[] = {
        {"https://corvane.example/", std::nullopt, true},
        {"https://corvane.example/releases?from=1.0.0#latest", std::nullopt, true},
        {"http://example.org", std::nullopt, true},
        {"mailto:someone@example.org", std::nullopt, true},
        {"tel:+441234567", std::nullopt, true},
        {"https://", std::nullopt, true},
        {"file:///etc/passwd", std::nullopt, false},
        {"ftp://example.org/file", std::nullopt, false},
        {"corvane://localhost/index.html", std::nullopt, false},
        {"javascript:alert(1)", std::nullopt, false},
        {"HTTPS://corvane.example/", std::nullopt, false},  // case-sensitive
        {" https://corvane.example/", std::nullopt, false},
        {"https:/corvane.example", std::nullopt, false},
        {"", std::nullopt, false},
        {"https://corvane.example/", std::string_view("firefox"), false},
        {"mailto:a@b.c", std::string_view("thunderbird"), false},
    };
    for (const UrlCase& c : cases) {
        Status st = check_open_url(table(), c.url, c.with);
        EXPECT_EQ(st.ok(), c.allowed) << c.url;
        if (!st.ok()) {
            std::string text = "Not allowed to open url " + std::string(c.url);
            if (c.with) text += " with " + std::string(*c.with);
            EXPECT_EQ(st.error().message, text);
        }
    }
}

TEST(CheckOpenUrl, DenyListComesFirstAndNoScopeRefusesAll) {
    PermissionTable t;
    t.global_scopes["opener"] = UrlScope{{"https://*"}, {"https://blocked.example/*"}};
    EXPECT_TRUE(check_open_url(t, "https://fine.example/", std::nullopt).ok());
    EXPECT_FALSE(check_open_url(t, "https://blocked.example/x", std::nullopt).ok());
    PermissionTable empty;
    Status st = check_open_url(empty, "https://fine.example/", std::nullopt);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message, "Not allowed to open url https://fine.example/");
}

// Each row gives every one of its commands the key "plugin:{plug-in}|{command}" and one grant per
// permission set that grants it, all with the table's windows, web views and context.
TEST(ResolvePermissionTable, ExpandsRowsIntoKeysWithOneGrantPerSet) {
    const std::string_view windows[] = {"main", "alert"};
    const std::string_view listen[] = {"listen", "emit"};
    const std::string_view load[] = {"load"};
    const std::string_view two_sets[] = {"event:default", "core:default"};
    const std::string_view one_set[] = {"store:default"};
    // Each GrantRowData lists a plug-in, its commands and the permission sets that grant them.
    // Worked case: the event row has 2 commands and 2 sets, which gives 2 keys with 2 grants each.
    // The store row gives 1 key with 1 grant, so the table has 3 keys in total.
    const GrantRowData rows[] = {{"event", listen, two_sets}, {"store", load, one_set}};
    PermissionData data;
    data.windows = windows;
    data.allow = rows;
    const PermissionTable t = resolve_permission_table(data);
    // Each grant takes the data's window list as its window patterns. The web-view and remote-URL
    // lists stay empty, and the grant is local.
    const CommandGrant grant{{"main", "alert"}, {}, true, {}, std::nullopt};
    const std::map<std::string, std::vector<CommandGrant>> expected = {
        {"plugin:event|emit", {grant, grant}},
        {"plugin:event|listen", {grant, grant}},
        {"plugin:store|load", {grant}},
    };
    EXPECT_EQ(t.allowed, expected);
    EXPECT_TRUE(t.denied.empty());
}

TEST(ResolvePermissionTable, RefusesBadData) {
    // The pattern "ma[in" has an unclosed '[', so checking the window patterns makes resolving
    // throw even though the data has no rows.
    const std::string_view windows[] = {"ma[in"};
    const std::string_view commands[] = {"listen"};
    const std::string_view granted[] = {"set"};
    const GrantRowData rows[] = {{"event", commands, granted}, {"event", commands, granted}};
    PermissionData bad_pattern;
    bad_pattern.windows = windows;
    EXPECT_THROW(resolve_permission_table(bad_pattern), std::runtime_error);
    PermissionData twice;
    // This data has no windows, only the same row twice. Resolving it is also expected to throw
    // std::runtime_error.
    twice.allow = rows;
    EXPECT_THROW(resolve_permission_table(twice), std::runtime_error);
}

}  // namespace
}  // namespace corvane
