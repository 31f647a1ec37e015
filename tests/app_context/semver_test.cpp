// Semantic-version parsing.
#include <gtest/gtest.h>

#include "app_context/semver.h"

namespace corvane {
namespace {

TEST(SemVer, ParsesValidVersions) {
    struct Case {
        const char* text;
        // A SemVer aggregate holds, in order, major, minor, patch, pre-release label and build
        // label. The labels are stored without their '-' or '+' marks.
        SemVer expected;
    };
    const Case cases[] = {
        {"1.0.0", {1, 0, 0, "", ""}},
        {"0.0.0", {0, 0, 0, "", ""}},
        {"10.20.30", {10, 20, 30, "", ""}},
        {"1.2.3-rc.1", {1, 2, 3, "rc.1", ""}},
        {"1.2.3+build.7", {1, 2, 3, "", "build.7"}},
        {"1.2.3-alpha-1.0+001", {1, 2, 3, "alpha-1.0", "001"}},  // build identifiers may lead with 0
        {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
    };
    for (const Case& c : cases) {
        Result<SemVer> v = parse_semver(c.text);
        // ASSERT stops at the first case that fails and prints the parser's reason. Without it,
        // the dereference on the next line would read a failed Result.
        ASSERT_TRUE(v.ok()) << c.text << ": " << v.error().message;
        EXPECT_EQ(*v, c.expected) << c.text;
    }
}

TEST(SemVer, RefusesMalformedVersions) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "expected MAJOR.MINOR.PATCH"},
        {"1.0", "expected MAJOR.MINOR.PATCH"},
        {"1.0.0.0", "expected MAJOR.MINOR.PATCH"},
        {"01.0.0", "a version number has a leading zero"},
        {"1.a.0", "a version number must be digits"},
        {"1..0", "a version number must be digits"},
        {"-1.0.0", "expected MAJOR.MINOR.PATCH"},
        {"1.0.0-", "a label has an empty identifier"},
        {"1.0.0-rc..1", "a label has an empty identifier"},
        {"1.0.0-01", "a numeric pre-release identifier has a leading zero"},
        {"1.0.0+bü", "a label holds a character other than [0-9A-Za-z-]"},
        {"18446744073709551616.0.0", "a version number is too large"},
        {" 1.0.0", "a version number must be digits"},
    };
    for (const Case& c : cases) {
        Result<SemVer> v = parse_semver(c.text);
        ASSERT_FALSE(v.ok()) << c.text;
        // Every refusal has the form "invalid version '<text>': <reason>". The text is quoted
        // exactly as it was given, including any leading space.
        EXPECT_EQ(v.error().message, "invalid version '" + std::string(c.text) + "': " + c.reason);
    }
}

}  // namespace
}  // namespace corvane
