// The program's command line: "--debug" {path} names the debug log file and "--autostarted" marks a
// launch by the autostart entry. Options are recognised only as whole arguments, compared exactly and
// case-sensitively; every other argument is ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct CommandLine {
    std::optional<std::string> debug_path;  // the argument right after the first "--debug"
    bool autostarted = false;               // any argument equals "--autostarted"
};

// Reads `args` (the program's own path first; it takes part in the search like any argument).
// A "--debug" without a following argument names no file; later "--debug" options are not looked at.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace corvane
