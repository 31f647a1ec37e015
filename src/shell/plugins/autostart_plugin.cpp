// Glue between the page commands of the autostart plug-in and the platform's autostart service.
#include "shell/plugins/autostart_plugin.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/autostart.h"

namespace corvane::shell {

namespace {

struct AutostartState {
    std::mutex mutex;
    bool ready = false;
    std::string name;
    std::filesystem::path exe;
    std::vector<std::string> args;
};

}  // namespace

Plugin make_autostart_plugin(std::vector<std::string> launch_args) {
    auto state = std::make_shared<AutostartState>();
    state->args = std::move(launch_args);
    Plugin plugin;
    plugin.name = "autostart";
    plugin.setup = [state](const AppHandle&, const AppContext& context) -> Status {
        auto exe = platform::autostart::running_executable();
        if (!exe) return make_error("autostart: " + exe.error().message);
        const std::string& name = !context.config.product_name.empty() ? context.config.product_name
                                                                       : context.package.name;
        if (name.empty()) return make_error("autostart: the product has no name to register under");
        std::lock_guard<std::mutex> hold(state->mutex);
        state->name = name;
        state->exe = std::move(*exe);
        state->ready = true;
        return Ok{};
    };
    plugin.invoke = [state](PageCommand& cmd, std::string_view command) {
        std::string name;
        std::filesystem::path exe;
        std::vector<std::string> args;
        {
            std::lock_guard<std::mutex> hold(state->mutex);
            if (!state->ready) {
                cmd.reply.reject("autostart is not set up");
                return;
            }
            name = state->name;
            exe = state->exe;
            args = state->args;
        }
        if (command == "enable" || command == "disable") {
            auto done = command == "enable" ? platform::autostart::enable(name, exe, args)
                                            : platform::autostart::disable(name);
            if (done) {
                cmd.reply.resolve_json("null");
            } else {
                cmd.reply.reject(done.error().message);
            }
        } else if (command == "is_enabled") {
            auto on = platform::autostart::is_enabled(name);
            if (on) {
                cmd.reply.resolve_json(*on ? "true" : "false");
            } else {
                cmd.reply.reject(on.error().message);
            }
        } else {
            cmd.reply.reject("Command plugin:autostart|" + std::string(command) + " not found");
        }
    };
    return plugin;
}

}  // namespace corvane::shell
