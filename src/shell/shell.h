// The window shell: a builder that collects plug-ins, the command handler and the set-up hook;
// build() turns it and the application context into a running application; run() owns the main
// thread until the process ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app_context/app_context.h"
#include "shell/app_handle.h"
#include "shell/page_command.h"
#include "util/result.h"

namespace corvane::shell {

// A plug-in serves the page commands "plugin:{name}|{command}" that pass the permission test.
struct Plugin {
    std::string name;
    // Runs while the shell is built, in the order the plug-ins were added, before the window
    // toolkit starts: of the handle only the state registry and the data folder may be used here
    // (no window, task channel or event exists yet). An error fails the build.
    std::function<Status(const AppHandle&, const AppContext&)> setup;
    // Runs once on the main thread when the event loop is ready, after the configured windows and
    // the set-up hook; from here on the whole handle works.
    std::function<void(const AppHandle&)> ready;
    // Handles one permitted command (`command` is the part after "|"); must reply exactly once.
    std::function<void(PageCommand&, std::string_view command)> invoke;
    // Runs on the exit event, after the program's exit callback.
    std::function<void(const AppHandle&)> on_exit;
};

struct ShellBuilder {
    std::vector<Plugin> plugins;
    CommandHandler command_handler;
    // Runs once on the main thread when the loop is ready and the configured windows exist.
    std::function<Status(const AppHandle&)> setup_hook;

    ShellBuilder& plugin(Plugin p) { plugins.push_back(std::move(p)); return *this; }
};

enum class RunEventKind { Ready, ExitRequested, Exit };

struct RunEvent {
    RunEventKind kind;
    int exit_code = 0;
};

struct BuiltApp;  // backend-owned

class App {
public:
    App();
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();
    AppHandle handle() const;
    std::unique_ptr<BuiltApp> impl;
};

// Builds the shell: plug-ins set up in order, then the window toolkit started (so the single-
// instance guard may end a second launch with exit code 0 before any display is opened). The error
// text says what failed.
Result<App> build_shell(ShellBuilder builder, AppContext context);

// Runs the event loop; `on_event` sees every loop event on the main thread. Never returns: after
// the Exit event and the shell's pre-exit clean-up (the plug-ins' exit work, the windows hidden)
// the process ends with the requested code. The one exception is an abort of the web engine (a
// fatal message of GLib, on any thread, which never returns to the engine): the Exit event then
// comes on that thread with the fatal stop's code (platform::FATAL_EXIT_CODE), may touch no window,
// and the process ends with that code right after it, without the rest of the clean-up (off the main
// thread before the set-up hook has returned, it ends without the Exit event). The Exit
// event goes out once, whichever way comes first; a way that comes while it runs on another thread
// waits for it.
[[noreturn]] void run_shell(App app, std::function<void(const AppHandle&, const RunEvent&)> on_event);

}  // namespace corvane::shell
