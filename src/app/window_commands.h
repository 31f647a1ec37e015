// The commands that change window `main`: the compact widget view and always-on-top. The window work
// itself lives with the program's window tasks; the program installs them here once at start-up,
// so this library needs no window code of its own and links on every platform.
#pragma once

#include <string>

#include "shell/app_handle.h"

namespace corvane::commands {

// The two window tasks, run on the main thread with the handle copy and the requested state.
struct WindowTasks {
    void (*apply_widget_view)(const shell::AppHandle& app, bool enabled) = nullptr;
    void (*apply_always_on_top)(const shell::AppHandle& app, bool enabled) = nullptr;
};

// Installs the window tasks; call once at start-up before the shell delivers page commands.
// Until then (and for a task left null) the two commands change nothing and still reply null.
void install_window_tasks(WindowTasks tasks);

// Hand the task to the main-thread task channel with a copy of the handle. On the main thread the
// channel runs it inside the hand-over, so the window has changed before the null reply returns;
// a hand-over refused because the event loop has gone is dropped.
std::string set_widget_view(const shell::AppHandle& app, bool enabled);
std::string set_always_on_top(const shell::AppHandle& app, bool enabled);

}  // namespace corvane::commands
