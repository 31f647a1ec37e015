// The UTF-8 check and decoder that the environment report, the single-instance guard, the statistics
// store, the asset generator and the permission globs share: well-formed text passes and decodes to
// its code points, every kind of ill-formed sequence fails.
#include <gtest/gtest.h>

#include <string>

#include "util/utf8.h"

namespace corvane {
namespace {

TEST(Utf8, WellFormedTextPasses) {
    const std::string texts[] = {"",
                                 "plain ascii",
                                 "x11 \xe2\x80\x94 \xf0\x9f\x98\x80",
                                 "\xc2\x80\xdf\xbf",
                                 "\xe0\xa0\x80\xef\xbf\xbf",
                                 "\xf4\x8f\xbf\xbf",
                                 std::string("nul \0 inside", 12)};
    for (const std::string& text : texts) {
        EXPECT_TRUE(is_valid_utf8(text)) << ::testing::PrintToString(text);
    }
}

TEST(Utf8, IllFormedSequencesFail) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"byte that never occurs", "\xff"},
        {"stray continuation byte", "a\x80"},
        {"overlong two-byte form", "\xc0\xaf"},
        {"overlong three-byte form", "\xe0\x80\xaf"},
        {"overlong four-byte form", "\xf0\x80\x80\xaf"},
        {"truncated sequence", "\xe2\x80"},
        {"truncated at the end", "ok\xf0\x9f\x98"},
        {"surrogate", "\xed\xa0\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80"},
        {"lead byte without continuation", "\xc3("},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(is_valid_utf8(c.bytes)) << c.what;
        EXPECT_FALSE(decode_utf8(c.bytes).has_value()) << c.what;
    }
}

TEST(Utf8, DecodesEachSequenceLengthToItsCodePoint) {
    EXPECT_EQ(decode_utf8(""), std::u32string());
    EXPECT_EQ(decode_utf8("a\xc2\x80\xe2\x80\x94\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"),
              std::u32string(U"a\u0080\u2014\U0001F600\U0010FFFF"));
    EXPECT_EQ(decode_utf8(std::string("a\0b", 3)), std::u32string(U"a\0b", 3));
}

}  // namespace
}  // namespace corvane
