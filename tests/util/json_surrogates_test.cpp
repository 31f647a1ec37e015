// The repair of lone surrogate escapes that a page's JSON.stringify writes: each lone half becomes
// U+FFFD, pairs and every other escape stay, and text without one is not copied.
#include <gtest/gtest.h>

#include <string>

#include "util/json_surrogates.h"

namespace corvane {
namespace {

TEST(JsonSurrogates, ReplacesLoneHalvesOnly) {
    struct Case {
        std::string text;
        std::string repaired;
    };
    const Case cases[] = {
        {R"({"message":"a\ud800b"})", R"({"message":"a\ufffdb"})"},
        {R"({"message":"\udc00"})", R"({"message":"\ufffd"})"},
        {R"(["\uD83D\uDE00 and \uDBFF"])", R"(["\uD83D\uDE00 and \ufffd"])"},
        {R"(["\ud800\ud800\udc00"])", R"(["\ufffd\ud800\udc00"])"},  // the second high half has its low
        {R"(["\udc00\ud800"])", R"(["\ufffd\ufffd"])"},              // the wrong way round
        {R"(["\ud800\u0041"])", R"(["\ufffd\u0041"])"},
        {R"(["\\\ud800", "end"])", R"(["\\\ufffd", "end"])"},
    };
    for (const Case& c : cases) {
        const auto repaired = replace_lone_surrogate_escapes(c.text);
        ASSERT_TRUE(repaired.has_value()) << c.text;
        EXPECT_EQ(*repaired, c.repaired) << c.text;
    }
}

TEST(JsonSurrogates, LeavesTextWithoutLoneHalvesAlone) {
    const std::string untouched[] = {
        "",
        R"({"message":"plain"})",
        R"(["\ud83d\ude00"])",
        R"(["\\ud800"])",      // an escaped backslash, then text
        R"(["\n\t\"\u00e9"])",
        R"(["\ud80"])",         // too short to be an escape: the parser refuses it
        "[\"\\",                // cut after a backslash
        "[\"\xed\xa0\x80\"]",  // raw bytes are the parser's
    };
    for (const std::string& text : untouched) EXPECT_FALSE(replace_lone_surrogate_escapes(text)) << text;
}

}  // namespace
}  // namespace corvane
