// The fatal stop: one line on standard error, then the process ends at once with exit code 101.
#include "platform/fatal_stop.h"

#include <cstdlib>
#include <string>

#include "platform/std_error.h"

namespace corvane::platform {

void fatal_stop(std::string_view message) {
    std::string line(message);
    line += '\n';
    write_std_error(line);
    std::_Exit(FATAL_EXIT_CODE);
}

}  // namespace corvane::platform
