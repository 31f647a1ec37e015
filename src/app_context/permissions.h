// The permission table: which "plugin:{plug-in}|{command}" page commands each window may invoke,
// and the URL scope of the opener. Built from config/permissions.json at start and read-only after.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace corvane {

struct CommandGrant {
    std::vector<std::string> windows;   // label glob patterns
    std::vector<std::string> webviews;  // label glob patterns
    bool local = true;                  // local: the program's own pages only
    std::vector<std::string> remote_urls;  // for remote grants (none in this program)
    std::optional<std::string> scope;
};

struct UrlScope {
    std::vector<std::string> allow;  // "url" patterns
    std::vector<std::string> deny;
};

struct PermissionTable {
    std::map<std::string, std::vector<CommandGrant>> allowed;  // command key -> grants
    std::map<std::string, std::vector<CommandGrant>> denied;
    std::map<std::string, UrlScope> command_scopes;
    std::map<std::string, UrlScope> global_scopes;  // plug-in name -> scope ("opener")
    bool app_permissions = false;  // false: the program's own commands are not tested for local pages
};

// Who is calling: the window and web view labels and whether the page is the app's own (local).
struct CommandCaller {
    std::string_view window_label;
    std::string_view webview_label;
    bool local = false;
    std::string_view url;  // the page's URL (used for remote grants)
};

// Tests one page command; the error text is "Command {name} not allowed by ACL".
Status check_command(const PermissionTable& table, std::string_view name, const CommandCaller& caller);

// Tests one open_url call against the opener's global scope; the error text is
// "Not allowed to open url {url}" (+ " with {with}" when an application was named).
Status check_open_url(const PermissionTable& table, std::string_view url,
                      std::optional<std::string_view> with);

// Glob match of a label pattern ("*", "?", "**", bracket classes), case-sensitive.
bool label_glob_match(std::string_view pattern, std::string_view label);

}  // namespace corvane
