// Label and URL glob patterns: wildcards, classes, case, whole-text matching, malformed patterns.
#include <gtest/gtest.h>

#include "app_context/permissions.h"

namespace corvane {
namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
};

TEST(LabelGlob, MatchesByTheGlobRules) {
    const GlobCase cases[] = {
        {"main", "main", true},
        {"main", "Main", false},        // case-sensitive
        {"Main", "main", false},
        {"main", "main2", false},       // whole text
        {"main", "mai", false},
        {"", "", true},
        {"", "main", false},
        {"*", "", true},
        {"*", "any-label", true},
        {"**", "any/label:x", true},
        {"m*", "main", true},
        {"*n", "main", true},
        {"*x", "main", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"a*a", "aaaa", true},           // backtracking over a repeated letter
        {"m?in", "main", true},
        {"m?in", "min", false},
        {"?", "ü", true},                // one character, not one byte
        {"??", "ü", false},
        {"[ma]ain", "main", true},
        {"[ma]ain", "xain", false},
        {"[!m]ain", "main", false},
        {"[!m]ain", "rain", true},
        {"[a-c]lert", "alert", true},
        {"[a-c]lert", "dlert", false},
        {"[]]", "]", true},              // "]" first in a class is a member
        {"[!]]", "a", true},
        {"[*]", "*", true},              // a class escapes a wildcard
        {"[*]", "x", false},
        {"[?]", "?", true},
        {"unsupported", "unsupported", true},
        {"[", "[", false},               // unclosed class: matches nothing
        {"ab[cd", "ab[cd", false},
        {"https://*", "https://corvane.example/a?b=c", true},
        {"mailto:*", "mailto:", true},
        {"http://*", "https://x", false},
        // A text that is not well-formed UTF-8 matches no pattern, not even "*"; each ill-formed
        // kind that the shared check refuses is refused here too.
        {"*", "main\xff", false},
        {"?", "\x80", false},                   // stray continuation byte
        {"*", "ab\xe2\x80", false},             // truncated sequence
        {"?", "\xc0\xaf", false},               // overlong "/"
        {"*/*", "a\xc0\xaf" "b", false},
        {"?", "\xe0\x80\xaf", false},           // overlong three-byte form
        {"?", "\xed\xa0\x80", false},           // surrogate U+D800
        {"?", "\xf4\x90\x80\x80", false},       // above U+10FFFF
        {"[!a]", "\xf8\x88\x80\x80\x80", false},  // five-byte form
        {"?", "\xf4\x8f\xbf\xbf", true},        // U+10FFFF is one character
        {"*\xff", "x\xff", false},               // an ill-formed pattern matches nothing
    };
    for (const GlobCase& c : cases) {
        EXPECT_EQ(label_glob_match(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
    }
}

TEST(LabelGlob, ValidationNamesTheFault) {
    EXPECT_TRUE(validate_glob_pattern("main").ok());
    EXPECT_TRUE(validate_glob_pattern("[a-z]*").ok());
    Status unclosed = validate_glob_pattern("ma[in");
    ASSERT_FALSE(unclosed.ok());
    EXPECT_EQ(unclosed.error().message, "invalid pattern 'ma[in': unclosed '['");
    Status reversed = validate_glob_pattern("[z-a]");
    ASSERT_FALSE(reversed.ok());
    EXPECT_EQ(reversed.error().message, "invalid pattern '[z-a]': reversed range in a class");
    Status ill_formed = validate_glob_pattern("https://\xc0\xaf*");
    ASSERT_FALSE(ill_formed.ok());
    EXPECT_EQ(ill_formed.error().message, "invalid pattern: not well-formed UTF-8");
}

}  // namespace
}  // namespace corvane
