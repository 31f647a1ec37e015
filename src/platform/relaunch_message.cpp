// Encoding and decoding of the relaunch payload. Decoding never fails: whatever bytes arrive, the
// receiver gets valid UTF-8 texts, with U+FFFD where the sender's bytes were not UTF-8.
#include "platform/relaunch_message.h"

namespace corvane::platform {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// `text` with every ill-formed sequence replaced by U+FFFD. A maximal subpart is the longest start
// of a well-formed sequence that the bytes offer; it becomes one U+FFFD, and decoding resumes at the
// first byte that did not fit (which may start a sequence of its own).
std::string to_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char second_low = 0x80, second_high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
            if (lead == 0xED) second_high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) second_low = 0x90;   // no overlong forms
            if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
        }
        if (length == 0) {  // C0, C1, F5..FF or a stray continuation byte
            out.append(kReplacement);
            ++i;
            continue;
        }
        size_t taken = 1;
        while (taken < length && i + taken < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + taken]);
            const unsigned char low = taken == 1 ? second_low : 0x80;
            const unsigned char high = taken == 1 ? second_high : 0xBF;
            if (next < low || next > high) break;
            ++taken;
        }
        if (taken == length) {
            out.append(text.substr(i, length));
        } else {
            out.append(kReplacement);
        }
        i += taken;
    }
    return out;
}

}  // namespace

std::string encode_relaunch_payload(std::string_view cwd, const std::vector<std::string>& args) {
    std::string payload(cwd);
    payload.push_back('|');
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) payload.push_back('|');
        payload.append(args[i]);
    }
    payload.push_back('\0');
    return payload;
}

RelaunchRequest decode_relaunch_payload(std::string_view bytes) {
    const size_t nul = bytes.find('\0');
    const std::string text = to_valid_utf8(nul == std::string_view::npos ? bytes : bytes.substr(0, nul));
    RelaunchRequest request;
    size_t start = 0;
    bool first = true;
    while (true) {
        const size_t bar = text.find('|', start);
        std::string piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (first) {
            request.cwd = std::move(piece);
            first = false;
        } else {
            request.args.push_back(std::move(piece));
        }
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return request;
}

}  // namespace corvane::platform
