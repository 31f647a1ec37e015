// Parsing of semantic versions ("1.0.0", "2.1.0-rc.1+build.7").
#include "app_context/semver.h"

#include <charconv>
#include <vector>

namespace corvane {

namespace {

// The empty string is not digits, so an empty core part such as "1..2" fails here.
bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A number of the core triple: digits only, no leading zero, fits 64 bits.
const char* parse_number(std::string_view s, uint64_t& out) {
    if (!is_digits(s)) return "a version number must be digits";
    // "0" passes, while "01" is refused.
    if (s.size() > 1 && s[0] == '0') return "a version number has a leading zero";
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars reports out of range past 18446744073709551615, so one more fails as too large.
    if (ec != std::errc() || end != s.data() + s.size()) return "a version number is too large";
    return nullptr;
}

// Empty parts are kept: "1..2" gives "1", "", "2" and "" gives one empty part, so the callers see
// and refuse them.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Dot-separated non-empty identifiers; numeric ones of a pre-release may not have a leading zero.
const char* check_label(std::string_view label, bool pre_release) {
    for (std::string_view id : split(label, '.')) {
        if (id.empty()) return "a label has an empty identifier";
        for (char c : id) {
            if (!is_identifier_char(c)) return "a label holds a character other than [0-9A-Za-z-]";
        }
        // Only pre-release numbers are held to this rule: "rc.01" is refused, while build "001"
        // and mixed "0a" pass.
        if (pre_release && is_digits(id) && id.size() > 1 && id[0] == '0') {
            return "a numeric pre-release identifier has a leading zero";
        }
    }
    return nullptr;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    auto fail = [&](const char* reason) {
        return make_error("invalid version '" + std::string(text) + "': " + reason);
    };
    SemVer v;
    std::string_view rest = text;
    // '+' is split off first, so a '-' inside the build label is not read as a pre-release. For
    // "2.1.0-rc.1+build.7": build "build.7", then pre-release "rc.1", then core "2.1.0".
    if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
        v.build = std::string(rest.substr(plus + 1));
        rest = rest.substr(0, plus);
        // A trailing "+" leaves one empty identifier and fails as such.
        if (const char* why = check_label(v.build, false)) return fail(why);
    }
    if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
        v.pre_release = std::string(rest.substr(dash + 1));
        rest = rest.substr(0, dash);
        if (const char* why = check_label(v.pre_release, true)) return fail(why);
    }
    std::vector<std::string_view> core = split(rest, '.');
    if (core.size() != 3) return fail("expected MAJOR.MINOR.PATCH");
    uint64_t* slots[] = {&v.major, &v.minor, &v.patch};
    for (size_t i = 0; i < 3; ++i) {
        if (const char* why = parse_number(core[i], *slots[i])) return fail(why);
    }
    return v;
}

}  // namespace corvane
