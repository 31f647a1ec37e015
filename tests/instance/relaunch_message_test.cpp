// The relaunch payload: what the sender writes and what the receiver makes of any bytes at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/relaunch_message.h"

namespace corvane::platform {

// Lets googletest print a RelaunchRequest in failure messages as its directory and argument list.
// It is found by argument-dependent lookup because it sits in the type's own namespace.
void PrintTo(const RelaunchRequest& r, std::ostream* os) {
    *os << "cwd " << ::testing::PrintToString(r.cwd) << ", args " << ::testing::PrintToString(r.args);
}

}  // namespace corvane::platform

namespace {

using corvane::platform::RelaunchRequest;
using corvane::platform::decode_relaunch_payload;
using corvane::platform::encode_relaunch_payload;
using corvane::platform::RELAUNCH_COPYDATA_ID;

using namespace std::string_literals;

// U+FFFD, the replacement character, as its three UTF-8 bytes. The decoder puts it where a byte or
// a cut-short sequence is not valid UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

// Pins the tag at 1542, the value the raw frames in the process tests also carry, so both ends
// keep agreeing on it.
TEST(RelaunchPayload, TagIsTheAgreedNumber) { EXPECT_EQ(RELAUNCH_COPYDATA_ID, 1542u); }

TEST(RelaunchPayload, EncodesDirectoryBarArgumentsAndOneNul) {
    struct Case {
        std::string cwd;
        std::vector<std::string> args;
        std::string expected;
    };
    // The "s" suffix keeps the trailing NUL inside each std::string. Each text is joined to the
    // next by a bar with nothing escaped, so even with no arguments the directory is followed by
    // one bar, as in "/w|\0".
    const std::vector<Case> cases = {
        {"/home/u", {"/usr/bin/corvane", "--autostarted"}, "/home/u|/usr/bin/corvane|--autostarted\0"s},
        {"", {"/usr/bin/corvane"}, "|/usr/bin/corvane\0"s},
        {"/w", {"prog", "a|b", ""}, "/w|prog|a|b|\0"s},  // no escaping; an empty argument stays
        {"/w", {}, "/w|\0"s},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_relaunch_payload(c.cwd, c.args), c.expected) << c.cwd;
}

// Decoding reads up to the first NUL, or to the end when there is none. The first field is the
// directory and every bar starts a new argument. In the truncated cases, an incomplete prefix such
// as E2 82 becomes a single U+FFFD. Overlong, surrogate and above-range sequences yield one U+FFFD
// per byte.
TEST(RelaunchPayload, DecodesSplitsAtEveryBarAndRepairsUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string cwd;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"plain", "/home/u|/usr/bin/corvane|--debug|/tmp/log\0"s, "/home/u", {"/usr/bin/corvane", "--debug", "/tmp/log"}},
        {"argument with a bar arrives split", "/w|prog|a|b\0"s, "/w", {"prog", "a", "b"}},
        {"empty working directory", "|prog\0"s, "", {"prog"}},
        {"no NUL: everything counts", "/w|prog|x"s, "/w", {"prog", "x"}},
        {"stops at the first NUL", "/w|prog\0|hidden\0"s, "/w", {"prog"}},
        {"NUL first", "\0/w|prog"s, "", {}},
        {"nothing at all", ""s, "", {}},
        {"no bar", "/only\0"s, "/only", {}},
        {"trailing bar gives an empty argument", "/w|prog|\0"s, "/w", {"prog", ""}},
        {"valid multi-byte text", "/h\xC3\xA9|\xE2\x82\xAC|\xF0\x9F\x98\x80\0"s, "/h\xC3\xA9", {"\xE2\x82\xAC", "\xF0\x9F\x98\x80"}},
        {"stray continuation byte", "/w|a\x80z\0"s, "/w", {"a" + kFffd + "z"}},
        {"invalid bytes C0 and FF", "|\xC0\xFF\0"s, "", {kFffd + kFffd}},
        {"truncated 3-byte sequence is one U+FFFD", "|\xE2\x82z\0"s, "", {kFffd + "z"}},
        {"truncated 4-byte sequence at the end", "|x\xF0\x9F\x98"s, "", {"x" + kFffd}},
        {"overlong E0 80 80: three U+FFFD", "|\xE0\x80\x80\0"s, "", {kFffd + kFffd + kFffd}},
        {"surrogate ED A0 80: three U+FFFD", "|\xED\xA0\x80\0"s, "", {kFffd + kFffd + kFffd}},
        {"above U+10FFFF F4 90 80 80: four U+FFFD", "|\xF4\x90\x80\x80\0"s, "", {kFffd + kFffd + kFffd + kFffd}},
        {"cut sequence followed by a bar still splits", "/w\xE2|a\0"s, "/w" + kFffd, {"a"}},
        {"invalid working directory bytes", "\xFF\xFE|prog\0"s, kFffd + kFffd, {"prog"}},
    };
    for (const auto& c : cases) {
        // The extra parentheses stop the macro from splitting its arguments at the comma inside
        // the braces. The aggregate takes the arguments first, then the directory.
        EXPECT_EQ(decode_relaunch_payload(c.bytes), (RelaunchRequest{c.args, c.cwd})) << c.what;
    }
}

TEST(RelaunchPayload, RoundTripKeepsTextsWithoutBars) {
    // The texts include an empty argument, a space and a two-byte character, but no bar: only
    // texts without bars survive encode and decode unchanged.
    const std::vector<std::string> args = {"/opt/Corvane/corvane", "--debug", "/tmp/d e/log.txt", "", "\xC3\xBC"};
    EXPECT_EQ(decode_relaunch_payload(encode_relaunch_payload("/home/ü", args)),
              (RelaunchRequest{args, "/home/ü"}));
}

}  // namespace
