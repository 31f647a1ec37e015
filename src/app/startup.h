// Start-up: the program's entry point and the routine that owns the main thread for the life of the
// process. It reads the command line, opens the debug log file, writes the environment report,
// assembles the window shell, builds the application context and runs the event loop.
#pragma once

#include <cstddef>

namespace corvane {

inline constexpr std::size_t CONTEXT_BUILD_STACK_BYTES = 8u * 1024u * 1024u;  // 8 MiB

// The entry point: calls run(); a failure escaping it is a fatal stop (exit code 101).
int app_main();

// The whole start-up. It does not return: the process ends inside the event loop with the requested
// exit code, or with 101 through a fatal stop when the context or the shell cannot be built. The
// result type only lets main() hand it on.
int run();

}  // namespace corvane
