// Reading a small file whole on Linux (/proc files, os-release): read until the end, as the size
// that stat reports for a /proc file is 0. Linux only; the Linux services and the GTK backend use it.
#pragma once

#include <string>

#include "util/result.h"

namespace corvane::platform {

// The whole content of the file at `path`, or the system's reason (strerror text) why it could
// not be opened or read.
Result<std::string> read_whole_file(const std::string& path);

}  // namespace corvane::platform
