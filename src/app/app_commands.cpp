// Version, autostart flag, page log lines and the exit request.
#include "app/app_commands.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/command_line.h"
#include "log/log.h"

namespace corvane::commands {

std::string get_version() { return nlohmann::json(std::string(APP_VERSION)).dump(); }

bool has_autostarted_flag(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == AUTOSTARTED_FLAG) return true;
    }
    return false;
}

std::string was_autostarted() {
    const auto args = platform::process_arguments();
    if (!args) {
        log_message("was_autostarted: cannot read the command line: " + args.error().message);
        return "false";
    }
    return has_autostarted_flag(*args) ? "true" : "false";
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
