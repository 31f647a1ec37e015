// The process's command line as the operating system holds it now, read afresh at every call.
#pragma once

#include <string>
#include <vector>

#include "util/result.h"

namespace corvane::platform {

// Every argument of the running process, the program path first, each as the bytes the system
// stores (Linux) or as UTF-8 (Windows; an argument that is not valid UTF-16 is converted lossily).
// Fails with the system's reason when the command line cannot be read.
Result<std::vector<std::string>> process_arguments();

}  // namespace corvane::platform
