// The relaunch message: what a second launch of the program hands to the running instance, its
// working directory and its arguments. The payload is UTF-8 text followed by one NUL byte: the
// working directory, "|", then every argument (the program path first) joined with "|". There is
// no escaping, so an argument that contains "|" arrives split in two. Encoding and decoding are
// plain byte work shared by every platform; only the transport differs (WM_COPYDATA on Windows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// The dwData tag of the WM_COPYDATA message that carries the payload; other tags are ignored.
inline constexpr uint32_t RELAUNCH_COPYDATA_ID = 1542;

// What the running instance learns about a later launch.
struct RelaunchRequest {
    std::string cwd;                // empty when the launch could not tell it
    std::vector<std::string> args;  // the program path first
};

// The payload for `cwd` and `args`, its terminating NUL included as the last byte.
std::string encode_relaunch_payload(std::string_view cwd, const std::vector<std::string>& args);

// Reads `bytes` up to the first NUL byte (all of them when there is none), decodes them as UTF-8
// with every invalid sequence replaced by U+FFFD, and splits the text at every "|": the first
// piece is the working directory, the others are the arguments in order.
RelaunchRequest decode_relaunch_payload(std::string_view bytes);

// UTF-8 decoding that never fails: each maximal invalid subsequence becomes U+FFFD (EF BF BD),
// the rule of the Unicode standard's "best practice" for replacement.
std::string utf8_lossy(std::string_view bytes);

}  // namespace corvane::platform
