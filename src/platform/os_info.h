// The environment report of start-up: three log lines naming the program and the system it runs on,
// so that a debug log says where it was written. Each OS writes its own lines.
#pragma once

#include <string>
#include <vector>

namespace corvane::platform {

// The three lines, in order: the program, version, OS and build architecture with the autostart
// flag; the system's version details; the session and processor details. A value that cannot be
// read appears as "<unset>" (an environment variable) or "<unknown>" / "Unknown" (the system).
std::vector<std::string> environment_report_lines(bool autostarted);

}  // namespace corvane::platform
