// Version, autostart flag, page log lines and the exit request.
#include "app/app_commands.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "app/command_line.h"
#include "log/log.h"
#include "platform/command_line.h"
#include "util/build_info.h"

namespace corvane::commands {

std::string get_version() { return nlohmann::json(std::string(PROGRAM_VERSION)).dump(); }

std::string was_autostarted() {
    const auto args = platform::process_arguments();
    if (!args) {
        log_message("was_autostarted: cannot read the command line: " + args.error().message);
        return "false";
    }
    return parse_command_line(*args).autostarted ? "true" : "false";
}

namespace {

// "one line a second", "20 lines a second".
std::string rate_text(double per_second) {
    const long lines = std::lround(per_second);
    return lines == 1 ? "one line a second" : std::to_string(lines) + " lines a second";
}

}  // namespace

std::string log_line(LineBudget& budget, LineBudget::Clock::time_point now, std::string_view message) {
    const LineBudget::Admission admission = budget.admit(now);
    if (!admission.write) {
        if (admission.first_drop) {
            log_message("log_line: the pages write more than " + rate_text(budget.per_second()) +
                        " \u2014 dropping lines until they slow down");
        }
        return "null";
    }
    if (admission.dropped > 0) {
        log_message("log_line: dropped " + std::to_string(admission.dropped) +
                    (admission.dropped == 1 ? " line" : " lines") + " of the pages");
    }
    // A page's text may carry what another site sent it: it must not forge lines of its own.
    log_message(escape_control_characters(message));
    return "null";
}

std::string quit_app(const shell::AppHandle& app) {
    // The loop is gone, so no exit handler would run and no reply could be delivered: the shell's
    // pre-exit clean-up runs at once and the process ends with code 0.
    if (!app.request_exit(0)) app.exit_now(0);
    return "null";
}

}  // namespace corvane::commands
