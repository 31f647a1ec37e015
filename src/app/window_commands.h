// The commands that change window `main`: the compact widget view and always-on-top. Each hands its
// window task (app/window_tasks.h) to the main-thread task channel with a copy of the handle.
#pragma once

#include <string>

#include "app/prev_main_size.h"
#include "shell/app_handle.h"

namespace corvane::commands {

// On the main thread the channel runs the task inside the hand-over, so the window has changed
// before the null reply returns; a hand-over refused because the event loop has gone is dropped.
// `prev` is the program's PrevMainSize, which lives as long as the process.
std::string set_widget_view(const shell::AppHandle& app, PrevMainSize& prev, bool enabled);
std::string set_always_on_top(const shell::AppHandle& app, bool enabled);

}  // namespace corvane::commands
