// The process's standard error stream, written one whole line at a time.
#pragma once

#include <string_view>

namespace corvane::platform {

// Writes `text` to standard error in full, holding the stream's lock so that texts of two threads
// never interleave. When the process has no standard error, or a write fails, nothing happens.
void write_std_error(std::string_view text);

// Call as the process's first instruction. A launcher may start the program with standard input,
// output or error closed; the next file or connection the process opened would then take that
// number, and whatever is written to the stream would land in it (the log in the display
// connection, every line twice in the debug file). Each closed one of the three is opened on the
// system's null device instead, so that nothing written there goes anywhere.
void keep_standard_streams_open();

}  // namespace corvane::platform
