// The commands that need neither the timer nor a window: the version, the autostart flag of the
// command line, a log line from a page, and the exit request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.h"

namespace corvane::commands {

inline constexpr std::string_view APP_VERSION = "1.0.0";
inline constexpr std::string_view AUTOSTARTED_FLAG = "--autostarted";

// The version as a JSON string.
std::string get_version();

// True at the first argument that is exactly "--autostarted" (whole argument, case-sensitive).
bool has_autostarted_flag(const std::vector<std::string>& args);

// Reads the process's command line afresh and answers "true" or "false". A command line that cannot
// be read answers false (and is logged).
std::string was_autostarted();

// Writes `message` as one whole log line, its control characters escaped (a line break becomes
// "\n"), so that one call writes exactly one line. Replies null.
std::string log_line(std::string_view message);

// Queues the event loop's end with exit code 0 and gives the null reply. Nothing of the exit
// happens during the call. When the loop has already gone the request cannot be queued: the
// shell's pre-exit clean-up then runs at once, the process ends with code 0 and the call is never
// answered.
std::string quit_app(const shell::AppHandle& app);

}  // namespace corvane::commands
