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

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        i += len;
    }
    return true;
}

bool clean_piece(std::string_view s) {
    return valid_utf8(s) && s.find('|') == std::string_view::npos && s.find('\0') == std::string_view::npos;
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
        check(again.cwd == request.cwd && again.args == request.args);
        if (valid_utf8(text)) check(payload == std::string(text) + '\0');
    }
    return 0;
}
