// libFuzzer target of the relaunch message that a second launch sends to the running instance: any
// bytes go through decode_relaunch_payload. It checks that nothing crashes, that every decoded
// text is valid UTF-8 without "|" or NUL, that the number of pieces matches the "|"s before the
// first NUL, and that encoding a decoded request with arguments and decoding it again gives the
// same request.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/relaunch_message.h"
#include "util/utf8.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool clean_piece(std::string_view s) {
    return corvane::is_valid_utf8(s) && s.find('|') == std::string_view::npos && s.find('\0') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const corvane::platform::RelaunchRequest request = corvane::platform::decode_relaunch_payload(bytes);

    check(clean_piece(request.cwd));
    for (const std::string& arg : request.args) check(clean_piece(arg));

    // Invalid sequences become U+FFFD, never "|", so the pieces are those of the text before the NUL.
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    size_t bars = 0;
    for (char c : text) bars += c == '|';
    check(request.args.size() == bars);

    if (!request.args.empty()) {
        const std::string payload = corvane::platform::encode_relaunch_payload(request.cwd, request.args);
        check(!payload.empty() && payload.back() == '\0');
        const corvane::platform::RelaunchRequest again = corvane::platform::decode_relaunch_payload(payload);
        check(again == request);
        if (corvane::is_valid_utf8(text)) check(payload == std::string(text) + '\0');
    }
    return 0;
}
