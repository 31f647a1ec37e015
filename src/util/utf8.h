// Well-formedness of UTF-8 text: SQLite stores whatever bytes it is given, so text read back from
// the file, and file paths handed to SQLite, are checked here.
#pragma once

#include <string_view>

namespace corvane {

// True when `s` is well-formed UTF-8: no stray continuation byte, no truncated sequence, no overlong
// form, no surrogate, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

}  // namespace corvane
