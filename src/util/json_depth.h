// How deeply JSON text nests. JSON from outside the program (a page's command arguments, an event
// payload, the settings file) is checked before it is parsed: the JSON library copies, compares and
// writes nested values recursively, so a value nested deeply enough would exhaust the stack of the
// thread that handles it. Nothing the program's pages send comes near the limit.
#pragma once

#include <string_view>

namespace corvane {

// The deepest nesting of arrays and objects accepted from outside; the outermost level counts 1.
inline constexpr int MAX_JSON_DEPTH = 128;

// True when no array or object in `text` lies more than `max_depth` levels deep. Brackets inside
// strings do not count. The text is not otherwise checked: invalid JSON within the limit passes
// here and fails in the parser.
bool json_depth_within(std::string_view text, int max_depth = MAX_JSON_DEPTH);

}  // namespace corvane
