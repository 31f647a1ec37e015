// Lone surrogates in JSON text. A page's script can hold a UTF-16 code unit of a surrogate pair
// without its partner, and JSON.stringify writes it as an escape ("\ud800"); the JSON library
// refuses such text as a whole, so a page's log line that quoted another site's text would be lost.
// Such escapes are replaced by U+FFFD, the replacement character, which shows where the bad code
// unit stood.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// `text` with every "\uXXXX" escape of a surrogate that is not half of a high-low pair replaced by
// "\ufffd"; nothing when there is none (the common case, which copies nothing). Only escapes are
// looked at: an escaped backslash followed by "ud800" is text, and raw bytes are left to the parser.
std::optional<std::string> replace_lone_surrogate_escapes(std::string_view text);

}  // namespace corvane
