// The permission test of page commands, the opener's URL test, and the expansion of the
// compiled-in grant rows into the table that the shell consults.
#include <algorithm>
#include <stdexcept>

#include "app_context/embedded_config.h"
#include "app_context/permissions.h"

namespace corvane {

namespace {

// Prefix that check_command uses to tell plug-in commands from the program's own, and that
// expand_rows puts in front of every key it builds ("plugin:{plugin}|{command}").
constexpr std::string_view kPluginPrefix = "plugin:";

// An empty pattern list matches nothing, and a pattern that does not compile matches nothing too;
// each pattern is compiled again on every call.
bool any_matches(const std::vector<std::string>& patterns, std::string_view text) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return label_glob_match(p, text); });
}

bool grant_matches(const CommandGrant& grant, const CommandCaller& caller) {
    // A local grant fits only a local page; a remote grant fits only a non-local page whose URL
    // matches one of its remote patterns, so an empty remote list fits no page.
    bool context_fits = grant.local ? caller.local : (!caller.local && any_matches(grant.remote_urls, caller.url));
    if (!context_fits) return false;
    // Either label is enough: a web-view pattern match or a window pattern match.
    return any_matches(grant.webviews, caller.webview_label) || any_matches(grant.windows, caller.window_label);
}

bool any_grant_matches(const std::map<std::string, std::vector<CommandGrant>>& map, std::string_view name,
                       const CommandCaller& caller) {
    // A name with no key in the map has no grants, so nothing matches.
    auto it = map.find(std::string(name));
    if (it == map.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const CommandGrant& g) { return grant_matches(g, caller); });
}

std::vector<std::string> to_strings(std::span<const std::string_view> views) {
    return {views.begin(), views.end()};
}

void check_patterns(std::span<const std::string_view> patterns) {
    for (std::string_view p : patterns) {
        Status st = validate_glob_pattern(p);
        // Stops at the first pattern that does not compile, so a malformed configuration pattern
        // fails the build of the table.
        if (!st.ok()) throw std::runtime_error(st.error().message);
    }
}

// Each command of each row becomes one key, and every key gets one copy of `target` per
// `granted_by` entry. A row with two entries gives two equal grants, which matching_grants later
// counts once. A key seen twice, in two rows or twice in one row, throws, and so does a row with
// no `granted_by`.
std::map<std::string, std::vector<CommandGrant>> expand_rows(std::span<const GrantRowData> rows,
                                                             const CommandGrant& target) {
    std::map<std::string, std::vector<CommandGrant>> map;
    for (const GrantRowData& row : rows) {
        for (std::string_view command : row.commands) {
            std::string key = std::string(kPluginPrefix) + std::string(row.plugin) + "|" + std::string(command);
            auto [it, inserted] = map.try_emplace(key);
            if (!inserted) throw std::runtime_error("permission key '" + key + "' appears in two rows");
            if (row.granted_by.empty()) throw std::runtime_error("permission key '" + key + "' has no grant");
            it->second.assign(row.granted_by.size(), target);
        }
    }
    return map;
}

std::map<std::string, UrlScope> to_scopes(std::span<const ScopeData> scopes) {
    std::map<std::string, UrlScope> map;
    for (const ScopeData& s : scopes) {
        check_patterns(s.allow);
        check_patterns(s.deny);
        // Assigned by name, so a later scope with the same name replaces an earlier one.
        map[std::string(s.name)] = UrlScope{to_strings(s.allow), to_strings(s.deny)};
    }
    return map;
}

}  // namespace

std::vector<CommandGrant> matching_grants(const PermissionTable& table, std::string_view name,
                                          const CommandCaller& caller) {
    std::vector<CommandGrant> found;
    // Denial is checked first: one matching denied grant refuses, whatever `allowed` holds.
    if (any_grant_matches(table.denied, name, caller)) return found;
    auto it = table.allowed.find(std::string(name));
    if (it == table.allowed.end()) return found;
    for (const CommandGrant& g : it->second) {
        // Equal grants are kept once. For a table from resolve_permission_table, every grant of a
        // key equals `target`, so at most one is returned.
        if (grant_matches(g, caller) && std::find(found.begin(), found.end(), g) == found.end()) {
            found.push_back(g);
        }
    }
    return found;
}

Status check_command(const PermissionTable& table, std::string_view name, const CommandCaller& caller) {
    // substr clips to the name's length, so a short name such as "plug" is compared whole, differs
    // from the prefix and counts as an own command.
    bool own_command = name.substr(0, kPluginPrefix.size()) != kPluginPrefix;
    // An own command takes this shortcut only for a local page with `app_permissions` off.
    // Otherwise it goes to the lookup, and since every key expand_rows builds carries the prefix,
    // it is refused there.
    if (own_command && caller.local && !table.app_permissions) return Ok{};
    if (!matching_grants(table, name, caller).empty()) return Ok{};
    return make_error("Command " + std::string(name) + " not allowed by ACL");
}

Status check_open_url(const PermissionTable& table, std::string_view url, std::optional<std::string_view> with) {
    auto refuse = [&] {
        std::string text = "Not allowed to open url " + std::string(url);
        if (with) text += " with " + std::string(*with);
        return make_error(std::move(text));
    };
    auto it = table.global_scopes.find("opener");
    if (it == table.global_scopes.end()) return refuse();
    const UrlScope& scope = it->second;
    // Deny is tested before allow, so a URL matched by both lists is refused.
    if (any_matches(scope.deny, url)) return refuse();
    // The allow entries name no application, so a call that names one matches none of them.
    if (with) return refuse();
    if (any_matches(scope.allow, url)) return Ok{};
    return refuse();
}

PermissionTable resolve_permission_table(const PermissionData& data) {
    // All label and URL patterns are checked before any grant is built, so a bad one throws
    // runtime_error before any table exists.
    check_patterns(data.windows);
    check_patterns(data.webviews);
    check_patterns(data.remote_urls);
    CommandGrant target{to_strings(data.windows), to_strings(data.webviews), data.local,
                        to_strings(data.remote_urls), std::nullopt};
    PermissionTable table;
    table.allowed = expand_rows(data.allow, target);
    table.denied = expand_rows(data.deny, target);
    table.command_scopes = to_scopes(data.command_scopes);
    table.global_scopes = to_scopes(data.global_scopes);
    table.app_permissions = data.app_permissions;
    return table;
}

}  // namespace corvane
