// The relaunch payload: its bytes, and decoding of what another process may send (no NUL, bytes
// after the NUL, invalid UTF-8).
#include <gtest/gtest.h>

#include "platform/relaunch_message.h"

namespace corvane::platform {
namespace {

using Args = std::vector<std::string>;
using namespace std::string_literals;

// The encoded payload is the working directory, then each argument, each preceded by one bar, with
// a single NUL at the end. Bars inside an argument are not escaped, so "a|b" goes out unchanged.
TEST(RelaunchMessage, PayloadIsCwdBarArgsAndOneNul) {
    EXPECT_EQ(encode_relaunch_payload("C:\\work", {"C:\\bin\\corvane.exe", "--debug", "a|b"}),
              "C:\\work|C:\\bin\\corvane.exe|--debug|a|b\0"s);
    // An unreadable working directory is sent as empty text, so the payload begins with "|".
    EXPECT_EQ(encode_relaunch_payload("", {"x.exe"}), "|x.exe\0"s);
}

// Decoding is the reverse split, but not a lossless one. For example, "c||x|\0" yields cwd "c" and
// the arguments "", "x" and "": every bar opens a new piece, even with nothing between bars or
// after the last one. Reading stops at the first NUL, and a payload with no NUL is read to its
// end.
TEST(RelaunchMessage, DecodeSplitsAtEveryBar) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string cwd;
        Args args;
    };
    const Case cases[] = {
        {"round trip", encode_relaunch_payload("C:\\w", {"p.exe", "--autostarted"}), "C:\\w", {"p.exe", "--autostarted"}},
        {"bar inside an argument splits it", encode_relaunch_payload("C:\\w", {"p.exe", "a|b"}), "C:\\w", {"p.exe", "a", "b"}},
        {"empty cwd", "|p.exe\0"s, "", {"p.exe"}},
        {"empty pieces kept", "c||x|\0"s, "c", {"", "x", ""}},
        {"stops at the first NUL", "c|a\0|junk\0"s, "c", {"a"}},
        {"no NUL: every byte given", std::string("c|a"), "c", {"a"}},
        {"empty", std::string(), "", {}},
        {"only a NUL", "\0"s, "", {}},
        {"no bar", "justcwd\0"s, "justcwd", {}},
    };
    for (const Case& c : cases) {
        const RelaunchRequest r = decode_relaunch_payload(c.bytes);
        EXPECT_EQ(r.cwd, c.cwd) << c.name;
        EXPECT_EQ(r.args, c.args) << c.name;
    }
}

// In these expectations, a truncated but otherwise well-formed sequence becomes one replacement
// character. Each byte of a form that can never be valid (overlong, surrogate, above the Unicode
// range, or FF) becomes its own replacement.
TEST(RelaunchMessage, InvalidUtf8BecomesReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"valid text unchanged", "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80", "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"lone continuation byte", "a\x80" "b", "a" + fffd + "b"},
        {"two lone continuation bytes", "\x80\xBF", fffd + fffd},
        {"truncated 3-byte sequence is one replacement", "a\xE2\x82" "b", "a" + fffd + "b"},
        {"truncated at the end", "a\xF0\x9F\x98", "a" + fffd},
        {"overlong 2-byte form", "\xC0\xAF", fffd + fffd},
        {"surrogate code point", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"byte FF", "x\xFFy", "x" + fffd + "y"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.name;

    // The decoder applies the same lossy conversion to every piece after splitting at the bars.
    // The bad byte in the directory and the lone lead byte at the end of the last argument each
    // become one replacement character.
    const RelaunchRequest r = decode_relaunch_payload("C:\\\xFF|p.exe|\xC3\0"s);
    EXPECT_EQ(r.cwd, "C:\\" + fffd);
    EXPECT_EQ(r.args, (Args{"p.exe", fffd}));
}

}  // namespace
}  // namespace corvane::platform
