// The shell's built-in plug-ins: "event" (listen, unlisten, emit, emit_to), "window" (the window
// operations the pages use, cheap read-only queries, and "page_started", by which a page tells the
// shell that its start has run to its end; see Window::mark_page_started), "app" (identity queries) and placeholders
// for granted plug-ins that this program has no use for (menu, tray, image, path, webview), which
// answer every command with a clear rejection.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/event_hub.h"
#include "shell/shell.h"

namespace corvane::shell {

Plugin make_event_plugin(std::shared_ptr<EventHub> hub);
Plugin make_window_plugin();
Plugin make_app_plugin(std::string product_name, std::string identifier, std::string version);
Plugin make_unavailable_plugin(std::string name);

// The rejection text of a command that the shell knows but does not provide.
std::string unavailable_message(std::string_view name);

// Every built-in plug-in, in the order the router should see them after the program's own.
std::vector<Plugin> builtin_plugins(std::shared_ptr<EventHub> hub, const AppContext& context);

// The plug-in names answered by make_unavailable_plugin.
const std::vector<std::string>& unavailable_plugin_names();

}  // namespace corvane::shell
