// Routing of page commands: permission test, plug-in dispatch, the program's handler; see
// command_router.h.
#include "shell/command_router.h"

#include <exception>
#include <string>

#include "platform/fatal_stop.h"

namespace corvane::shell {

namespace {
constexpr std::string_view kPluginPrefix = "plugin:";

std::string not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }
std::string not_allowed(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}
}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split_plugin_command(std::string_view name) {
    if (!name.starts_with(kPluginPrefix)) return std::nullopt;
    const std::string_view rest = name.substr(kPluginPrefix.size());
    const size_t bar = rest.find('|');
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
    return std::make_pair(rest.substr(0, bar), rest.substr(bar + 1));
}

CommandRouter::CommandRouter(const PermissionTable& permissions, std::vector<Plugin> plugins,
                             CommandHandler handler)
    : permissions_(&permissions), plugins_(std::move(plugins)), handler_(std::move(handler)) {}

void CommandRouter::route(PageCommand& command, const CommandCaller& caller) const {
    const std::string& name = command.name;
    const bool is_plugin = name.starts_with(kPluginPrefix);
    // A page that is not the app's own never reaches the program's own commands, whatever the
    // table says; the permission test decides everything else.
    if (!is_plugin && !caller.local) {
        command.reply.reject(not_allowed(name));
        return;
    }
    const Status allowed = check_command(*permissions_, name, caller);
    if (!allowed) {
        command.reply.reject(allowed.error().message);
        return;
    }
    try {
        if (is_plugin) {
            const auto parts = split_plugin_command(name);
            if (parts) {
                for (const Plugin& plugin : plugins_) {
                    if (plugin.name == parts->first && plugin.invoke) {
                        plugin.invoke(command, parts->second);
                        return;
                    }
                }
            }
            command.reply.reject(not_found(name));
            return;
        }
        if (!handler_ || !handler_(command)) command.reply.reject(not_found(name));
    } catch (const std::exception& e) {
        platform::fatal_stop("command " + name + " failed: " + e.what());
    } catch (...) {
        platform::fatal_stop("command " + name + " failed");
    }
}

}  // namespace corvane::shell
