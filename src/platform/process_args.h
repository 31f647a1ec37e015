// The process's command-line arguments as texts, the program's own path first.
#pragma once

#include <string>
#include <vector>

namespace corvane::platform {

// Reads the arguments afresh on every call. Linux: /proc/self/cmdline (bytes as given);
// Windows: the process's command line split by the system's rules and converted to UTF-8.
std::vector<std::string> process_arguments();

}  // namespace corvane::platform
