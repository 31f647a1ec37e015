// The program's command line: "--debug" {path} names the debug log file and "--autostarted" marks a
// launch by the autostart entry. Options are recognised only as whole arguments, compared exactly and
// case-sensitively; every other argument is ignored. Start-up, the autostart entry it registers and
// the command was_autostarted all take the options from here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr std::string_view DEBUG_OPTION = "--debug";
inline constexpr std::string_view AUTOSTARTED_OPTION = "--autostarted";

struct CommandLine {
    std::optional<std::string> debug_path;  // the argument right after the first "--debug"
    bool autostarted = false;               // any argument equals "--autostarted"

    bool operator==(const CommandLine&) const = default;
};

// Reads `args` (the program's own path first; it takes part in the search like any argument).
// A "--debug" without a following argument names no file; later "--debug" options are not looked at.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace corvane
