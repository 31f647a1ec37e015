// Replacing escapes of lone surrogates in JSON text; see json_surrogates.h.
#include "util/json_surrogates.h"

namespace corvane {

namespace {

// The value of the "\uXXXX" escape at `at`, or -1 when there is none there.
long escape_at(std::string_view text, size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long value = 0;
    for (size_t k = at + 2; k < at + 6; ++k) {
        const char c = text[k];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool is_high(long v) { return v >= 0xd800 && v <= 0xdbff; }
bool is_low(long v) { return v >= 0xdc00 && v <= 0xdfff; }

}  // namespace

std::optional<std::string> replace_lone_surrogate_escapes(std::string_view text) {
    std::optional<std::string> out;
    size_t copied = 0;  // text before this offset is in `out` already
    for (size_t i = text.find('\\'); i != std::string_view::npos && i < text.size(); i = text.find('\\', i)) {
        const long value = escape_at(text, i);
        if (value < 0) {
            i += 2;  // any other escape, "\\" included, is two characters
            continue;
        }
        if (is_high(value) && is_low(escape_at(text, i + 6))) {
            i += 12;
            continue;
        }
        if (!is_high(value) && !is_low(value)) {
            i += 6;
            continue;
        }
        if (!out) out.emplace().reserve(text.size());
        out->append(text.substr(copied, i - copied));
        out->append("\\ufffd");
        i += 6;
        copied = i;
    }
    if (out) out->append(text.substr(copied));
    return out;
}

}  // namespace corvane
