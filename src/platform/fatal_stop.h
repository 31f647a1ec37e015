// The fatal stop: a failure that the program does not handle on the main thread (a broken lock, a
// failed expectation, a thread that cannot be started, a command that fails instead of answering)
// writes its message to standard error and ends the process with exit code 101. Every layer that
// meets such a failure ends the process here, so the rule has one home. It never returns and
// unwinds nothing, because it may be reached from inside a callback of the window toolkit, through
// which no exception may pass. OS-free.
#pragma once

#include <string_view>

namespace corvane::platform {

inline constexpr int FATAL_EXIT_CODE = 101;

// Writes `message` and a line feed to standard error (not to the debug file: the log may be the
// thing that failed), flushes the C streams and ends the process with FATAL_EXIT_CODE.
[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace corvane::platform
