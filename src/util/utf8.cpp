// The UTF-8 check and decoder shared by the path conversion, the reading of text columns and the
// permission table's glob patterns: one walk over the bytes decides both.
#include "util/utf8.h"

#include <cstdint>

namespace corvane {

// Reads s[i] with no bounds check, so callers must keep i below s.size(); both loops below stop at
// s.size() before calling.
size_t decode_utf8_sequence(std::string_view s, size_t i, char32_t& cp) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t value;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    // Written as a remaining count, which cannot underflow while i < s.size().
    if (s.size() - i < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        // Each continuation adds six bits. For E2 82 AC the value goes 0x02, then 0x82, then
        // 0x20AC.
        value = (value << 6) | (cc & 0x3F);
    }
    // Refuses three-byte forms below 0x800, four-byte forms below 0x10000, values past U+10FFFF,
    // and UTF-16 surrogate values.
    if ((len == 3 && value < 0x800) || (len == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    cp = static_cast<char32_t>(value);
    return len;
}

bool is_valid_utf8(std::string_view s) {
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        const size_t len = decode_utf8_sequence(s, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::optional<std::u32string> decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        const size_t len = decode_utf8_sequence(s, i, cp);
        if (len == 0) return std::nullopt;
        out.push_back(cp);
        i += len;
    }
    return out;
}

}  // namespace corvane
