// Checks of short texts in the build inputs (names, labels, colours, addresses), written out by
// hand: a handful of character classes, so no regular-expression engine is needed.
#pragma once

#include <string_view>

namespace corvane::tools {

struct TokenRule {
    std::string_view extra;    // characters allowed besides ASCII letters and digits
    bool lower_only = false;   // letters must be lower-case
    bool letter_first = false; // the first character must be a letter
};

// Non-empty and made only of the characters the rule allows.
bool is_token(std::string_view text, TokenRule rule);

// A reverse domain name: two or more dot-separated tokens of letters, digits and '-'.
bool is_reverse_domain(std::string_view text);

// "#rrggbb" or "#rrggbbaa" in hexadecimal digits.
bool is_hex_colour(std::string_view text);

// "http(s)://host[:port][/path]" with a host of letters, digits, '.' and '-', a port of 1 to 5
// digits and a path of letters, digits and "._~/-" that does not end with '/'.
bool is_site_url(std::string_view text);

}  // namespace corvane::tools
