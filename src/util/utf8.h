// Well-formedness and decoding of UTF-8 text: SQLite stores whatever bytes it is given, so text read
// back from the file, and file paths handed to SQLite, are checked here; the permission table's glob
// patterns decode their texts into code points with the same rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// True when `s` is well-formed UTF-8: no stray continuation byte, no truncated sequence, no overlong
// form, no surrogate, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

// Decodes the sequence that starts at `s[i]` (i < s.size()) into `cp` and returns its length in
// bytes, or 0 when the sequence is ill-formed (stray continuation, truncation, overlong form,
// surrogate, or a value above U+10FFFF).
size_t decode_utf8_sequence(std::string_view s, size_t i, char32_t& cp);

// The code points of `s`, or nothing when `s` is not well-formed UTF-8 by the rules of
// `is_valid_utf8` (one ill-formed sequence anywhere rejects the whole text).
std::optional<std::u32string> decode_utf8(std::string_view s);

}  // namespace corvane
