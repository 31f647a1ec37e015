// The program's window tasks. The ticker asks for the break window and the unsupported-system
// notice from its own thread (schedule_*: post and return); the tasks themselves, the widget-view
// and always-on-top changes of the page commands, and the close handler of "main" run on the main
// thread. A failed window request is dropped; only a failed window build is logged.
#pragma once

#include "app/prev_main_size.h"
#include "shell/app_handle.h"
#include "shell/window.h"

namespace corvane {

// Any thread: hands ensure_break_window (with a copy of `app`) to the main thread and returns at
// once. A task that cannot be handed over (the loop has ended) is dropped.
void schedule_break_window(const shell::AppHandle& app);

// Any thread: the same for ensure_unsupported_window.
void schedule_unsupported_window(const shell::AppHandle& app);

// Main thread: shows and focuses window "alert" when it exists, else builds it and logs
// "break window created" or "FAILED to create break window: {error}".
void ensure_break_window(shell::AppHandle app);

// Main thread: the same for window "unsupported" ("unsupported-system window created",
// "FAILED to create unsupported-system window: {error}").
void ensure_unsupported_window(shell::AppHandle app);

// Main thread: enters (true) or leaves (false) the widget view of window "main". Entering saves
// the current inner size in `prev` (for a maximised window: its size before it was maximised, and
// that it was maximised), un-maximises it and shrinks it to WIDGET_VIEW_SIZE; leaving restores the
// saved size (or else the configured size of "main"), raises the minimum again to the configured
// one, maximises the window again when it was, and brings the window forward. Nothing happens when "main" does not exist or the
// configuration does not describe it. A broken lock of `prev` is a fatal stop.
void apply_widget_view(const shell::AppHandle& app, PrevMainSize& prev, bool enabled);

// Main thread: sets the always-on-top flag of window "main" when it exists.
void apply_always_on_top(const shell::AppHandle& app, bool enabled);

// Main thread: the event handler of window "main". A close request is vetoed and the window hidden
// instead, so closing the widget keeps the program running; every other event is ignored.
void hide_main_on_close(shell::Window& main, shell::WindowEvent& event);

}  // namespace corvane
