// Character-class checks of build inputs.
#include "common/text_checks.h"

namespace corvane::tools {

namespace {

// Plain ASCII ranges, so the checks do not depend on the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

bool is_token(std::string_view text, TokenRule rule) {
    if (text.empty()) return false;
    // With letter_first the first character must be a lower-case letter, or also an upper-case one
    // unless lower_only is set: "_a" and "2d" fail, "Ab" passes only without lower_only.
    if (rule.letter_first && !is_lower(text[0]) && (rule.lower_only || !is_upper(text[0]))) return false;
    for (char c : text) {
        // Upper-case letters count only when lower_only is off; extra adds further allowed
        // characters, such as '-' for the parts of a domain name.
        bool ok = is_digit(c) || is_lower(c) || (!rule.lower_only && is_upper(c)) ||
                  rule.extra.find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

// Splits at each dot, and substr with npos takes the rest, so the last part is checked too; an
// empty part as in "a..b" or "com." fails is_token, and a single part like "localhost" fails the
// count.
bool is_reverse_domain(std::string_view text) {
    size_t parts = 0;
    while (true) {
        size_t dot = text.find('.');
        if (!is_token(text.substr(0, dot), {"-"})) return false;
        ++parts;
        if (dot == std::string_view::npos) return parts >= 2;
        text.remove_prefix(dot + 1);
    }
}

bool is_hex_colour(std::string_view text) {
    // The length test comes first, so text[0] is never read from an empty string.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    for (char c : text.substr(1)) {
        if (!is_digit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return false;
    }
    return true;
}

bool is_site_url(std::string_view text) {
    for (std::string_view scheme : {"https://", "http://"}) {
        if (text.substr(0, scheme.size()) == scheme) {
            text.remove_prefix(scheme.size());
            size_t host_end = text.find_first_of(":/");
            if (!is_token(text.substr(0, host_end), {".-"})) return false;
            text.remove_prefix(host_end == std::string_view::npos ? text.size() : host_end);
            if (!text.empty() && text[0] == ':') {
                size_t port_end = text.find('/');
                std::string_view port = text.substr(1, port_end == std::string_view::npos ? std::string_view::npos : port_end - 1);
                if (port.empty() || port.size() > 5) return false;
                for (char c : port) {
                    if (!is_digit(c)) return false;
                }
                text.remove_prefix(1 + port.size());
            }
            if (text.empty()) return true;
            return text[0] == '/' && text.back() != '/' && is_token(text, {"._~/-"});
        }
    }
    // Reached only when the text starts with neither scheme.
    return false;
}

}  // namespace corvane::tools
