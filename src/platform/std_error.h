// The process's standard error stream, written one whole line at a time.
#pragma once

#include <string_view>

namespace corvane::platform {

// Writes `text` to standard error in full, holding the stream's lock so that texts of two threads
// never interleave. When the process has no standard error, or a write fails, nothing happens.
void write_std_error(std::string_view text);

}  // namespace corvane::platform
