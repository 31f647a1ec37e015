// The relaunch message: what a second launch of the program hands to the running instance of the
// same session, namely its working directory and its command-line arguments. The payload is UTF-8
// text: the working directory, "|", the arguments (the program path first) joined with "|", then
// one NUL byte. There is no escaping, so an argument that contains "|" arrives as two arguments.
// Both operating systems send this same payload, tagged with RELAUNCH_COPYDATA_ID.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// The tag that marks a relaunch message; a message with any other tag is ignored by the receiver.
inline constexpr uint32_t RELAUNCH_COPYDATA_ID = 1542;

// One relayed launch: its arguments (program path first) and its working directory.
struct RelaunchRequest {
    std::vector<std::string> args;
    std::string cwd;

    bool operator==(const RelaunchRequest&) const = default;
};

// cwd "|" args joined with "|", followed by one NUL byte. The texts are copied as they are.
std::string encode_relaunch_payload(std::string_view cwd, const std::vector<std::string>& args);

// Reads `bytes` up to the first NUL (all of it when there is none), decodes it as UTF-8 with every
// invalid sequence replaced by U+FFFD (one per maximal subpart, as Unicode recommends) and splits it
// at every "|": the first piece is the working directory, the following ones are the arguments.
RelaunchRequest decode_relaunch_payload(std::string_view bytes);

}  // namespace corvane::platform
