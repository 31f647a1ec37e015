// check_open_url for test builds in which the application-context library is not part of the build:
// deny list, then allow list of the "opener" global scope, "*" matching any run of characters,
// compared case-sensitively; a named application is never allowed (no pattern names one).
#include "app_context/permissions.h"

namespace corvane {

namespace {

bool star_match(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern.front() == '*') {
        for (size_t skip = 0; skip <= text.size(); ++skip) {
            if (star_match(pattern.substr(1), text.substr(skip))) return true;
        }
        return false;
    }
    return !text.empty() && pattern.front() == text.front() && star_match(pattern.substr(1), text.substr(1));
}

}  // namespace

Status check_open_url(const PermissionTable& table, std::string_view url, std::optional<std::string_view> with) {
    std::string refusal = "Not allowed to open url " + std::string(url);
    if (with) refusal += " with " + std::string(*with);
    const auto scope = table.global_scopes.find("opener");
    if (scope == table.global_scopes.end() || with) return make_error(refusal);
    for (const auto& pattern : scope->second.deny) {
        if (star_match(pattern, url)) return make_error(refusal);
    }
    for (const auto& pattern : scope->second.allow) {
        if (star_match(pattern, url)) return Ok{};
    }
    return make_error(refusal);
}

}  // namespace corvane
