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
    bool operator==(const CommandGrant&) const = default;
};

struct UrlScope {
    std::vector<std::string> allow;  // "url" patterns
    std::vector<std::string> deny;
    bool operator==(const UrlScope&) const = default;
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
//  1. A name without the "plugin:" prefix is one of the program's own commands: allowed for a local
//     page unless `app_permissions` is set; otherwise tested like a plug-in command (no key: refused).
//  2. A matching grant in `denied` refuses; then a matching grant in `allowed` allows.
//  A grant matches when its context fits the page (local grant: local page; remote grant: the page's
//  URL matches one of its URL patterns) and one of its web-view patterns matches the web-view label
//  or one of its window patterns matches the window label.
Status check_command(const PermissionTable& table, std::string_view name, const CommandCaller& caller);

// The distinct grants of `allowed` that let `caller` invoke `name` (identical grants count once);
// empty when a denied grant matches or nothing matches.
std::vector<CommandGrant> matching_grants(const PermissionTable& table, std::string_view name,
                                          const CommandCaller& caller);

// Tests one open_url call against the opener's global scope; the error text is
// "Not allowed to open url {url}" (+ " with {with}" when an application was named).
Status check_open_url(const PermissionTable& table, std::string_view url,
                      std::optional<std::string_view> with);

// Glob match of a label pattern ("*", "?", "**", bracket classes), case-sensitive. Labels have no
// separators, so "*" and "**" both stand for any run of characters ("/" and ":" included); "?" is
// one character; "[abc]", "[a-z]" and the negated "[!abc]" are one character of (not of) the class,
// a "]" right after "[" or "[!" being a member. The whole text must match. A malformed pattern
// (an unclosed class) matches nothing. The opener's URL patterns use the same rules.
bool label_glob_match(std::string_view pattern, std::string_view label);

// Whether `pattern` compiles; error text "invalid pattern '{pattern}': {reason}".
Status validate_glob_pattern(std::string_view pattern);

}  // namespace corvane
