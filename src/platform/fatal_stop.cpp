// The fatal stop, the same on every platform: one line on standard error, then the process ends at
// once with exit code 101, skipping static destructors and exit handlers that other threads (the
// toolkit's, the ticker) could run into.
#include "platform/fatal_stop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/std_error.h"

namespace corvane::platform {

void fatal_stop(std::string_view message) {
    std::string line(message);
    line += '\n';
    write_std_error(line);
    std::fflush(nullptr);
    std::_Exit(FATAL_EXIT_CODE);
}

}  // namespace corvane::platform
