// CommandRouter: the path of one page command through the shell. The permission test comes first
// (nothing runs for a refused name), then "plugin:{name}|{command}" goes to the plug-in of that
// name, and every other name to the program's command handler; a name nobody serves is rejected
// with "Command {name} not found". A handler answers bad input with a rejection; a failure that
// escapes it instead (a broken lock, a failed expectation) is one the program does not handle, and
// the router makes it the fatal stop of the process (platform/fatal_stop.h): no reply is sent.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app_context/permissions.h"
#include "shell/page_command.h"
#include "shell/shell.h"

namespace corvane::shell {

// "plugin:{name}|{command}" -> {name, command}; nothing for any other form (no "|", empty parts).
std::optional<std::pair<std::string_view, std::string_view>> split_plugin_command(std::string_view name);

class CommandRouter {
public:
    // `permissions` must outlive the router. Plug-ins are searched in the given order, so the
    // program's plug-ins go before the shell's built-in ones of the same name.
    CommandRouter(const PermissionTable& permissions, std::vector<Plugin> plugins, CommandHandler handler);

    // Routes one command from `caller`. Every path replies, at once or (for a plug-in that answers
    // later) through the command's responder, except a failure escaping a handler: that ends the
    // process with exit code 101 and its message on standard error.
    void route(PageCommand& command, const CommandCaller& caller) const;

private:
    const PermissionTable* permissions_;
    std::vector<Plugin> plugins_;
    CommandHandler handler_;
};

}  // namespace corvane::shell
