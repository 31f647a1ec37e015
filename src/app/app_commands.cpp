// Version, autostart flag, page log lines and the exit request.
#include "app/app_commands.h"

#include <cstdlib>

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

std::string log_line(std::string_view message) {
    log_message(message);
    return "null";
}

std::string quit_app(const shell::AppHandle& app) {
    if (!app.request_exit(0)) {
        // The loop is gone, so no exit handler would run and no reply could be delivered.
        std::_Exit(0);
    }
    return "null";
}

}  // namespace corvane::commands
