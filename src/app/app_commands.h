// The commands that need neither the timer nor a window: the version, the autostart flag of the
// command line, a log line from a page, and the exit request.
#pragma once

#include <string>
#include <string_view>

#include "shell/app_handle.h"
#include "util/line_budget.h"

namespace corvane::commands {

// The program's version (util/build_info.h) as a JSON string.
std::string get_version();

// Reads the process's command line afresh and answers "true" or "false" by the rule start-up uses
// (parse_command_line): true when any argument is exactly "--autostarted". A command line that
// cannot be read answers false (and is logged).
std::string was_autostarted();

// Writes `message` as one whole log line, its control characters escaped (a line break becomes
// "\n"), so that one call writes exactly one line, when `budget` has room for it at `now`. A line
// over the budget is dropped: the first of a run of dropped lines is announced at once, and the
// number dropped since the last count is written before the next line that is written. Replies null
// either way.
std::string log_line(LineBudget& budget, LineBudget::Clock::time_point now, std::string_view message);

// Queues the event loop's end with exit code 0 and gives the null reply. Nothing of the exit
// happens during the call. When the loop has already gone the request cannot be queued: the
// shell's pre-exit clean-up then runs at once, the process ends with code 0 and the call is never
// answered.
std::string quit_app(const shell::AppHandle& app);

}  // namespace corvane::commands
