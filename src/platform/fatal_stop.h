// The fatal stop of the main thread: a failure the program does not handle there (a broken lock, a
// failed expectation, a thread that cannot be started) writes its message to standard error and ends
// the process with exit code 101. It never returns and unwinds nothing, because it may be reached
// from inside a callback of the window toolkit, through which no exception may pass.
#pragma once

#include <string_view>

namespace corvane {

inline constexpr int FATAL_EXIT_CODE = 101;

[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace corvane
