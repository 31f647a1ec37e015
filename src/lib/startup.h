// Start-up: the program's entry point and the routine that owns the main thread for the life of the
// process. It reads the command line, opens the debug log file, writes the environment report,
// assembles the window shell, builds the application context and runs the event loop.
#pragma once

#include <cstddef>

namespace corvane {

inline constexpr std::size_t CONTEXT_BUILD_STACK_BYTES = 8u * 1024u * 1024u;  // 8 MiB

// The entry point: calls run(). Returns the process's exit code only on the paths that end before
// the event loop runs (the loop itself ends the process).
int app_main();

// The whole start-up. Returns an exit code only when the program cannot run (101); otherwise the
// process ends inside the event loop with the requested code.
int run();

}  // namespace corvane
