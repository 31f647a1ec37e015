// Encoding and decoding of the relaunch payload, and the lossy UTF-8 decoder it uses.
#include "platform/relaunch_message.h"

namespace corvane::platform {

std::string encode_relaunch_payload(std::string_view cwd, const std::vector<std::string>& args) {
    std::string payload(cwd);
    payload += '|';
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) payload += '|';
        payload += args[i];
    }
    payload += '\0';
    return payload;
}

std::string utf8_lossy(std::string_view bytes) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        const unsigned char b0 = byte(i);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        // Length of the sequence and the allowed range of its second byte (Unicode table 3-7).
        size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 == 0xE0) {
            len = 3, lo = 0xA0;
        } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
            len = 3;
        } else if (b0 == 0xED) {
            len = 3, hi = 0x9F;
        } else if (b0 == 0xF0) {
            len = 4, lo = 0x90;
        } else if (b0 >= 0xF1 && b0 <= 0xF3) {
            len = 4;
        } else if (b0 == 0xF4) {
            len = 4, hi = 0x8F;
        }
        if (len == 0) {  // a byte that never starts a sequence
            out += kReplacement;
            ++i;
            continue;
        }
        // Accept continuation bytes while they fit; a sequence cut short is one maximal subpart.
        size_t k = 1;
        while (k < len && i + k < n) {
            const unsigned char b = byte(i + k);
            const unsigned char min = k == 1 ? lo : 0x80;
            const unsigned char max = k == 1 ? hi : 0xBF;
            if (b < min || b > max) break;
            ++k;
        }
        if (k == len) {
            out.append(bytes.substr(i, len));
        } else {
            out += kReplacement;
        }
        i += k;
    }
    return out;
}

RelaunchRequest decode_relaunch_payload(std::string_view bytes) {
    const size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    const std::string text = utf8_lossy(bytes);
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
