// Window commands: a copy of the application handle and one task handed to the main thread.
#include "app/window_commands.h"

#include <atomic>

namespace corvane::commands {
namespace {

using Task = void (*)(const shell::AppHandle&, bool);

std::atomic<Task> widget_view_task{nullptr};
std::atomic<Task> always_on_top_task{nullptr};

std::string hand_over(const shell::AppHandle& app, Task task, bool enabled) {
    if (task != nullptr) {
        shell::AppHandle copy = app;
        // A refused hand-over (the loop has ended) is dropped: the reply is null all the same.
        (void)copy.run_on_main([copy, task, enabled] { task(copy, enabled); });
    }
    return "null";
}

}  // namespace

void install_window_tasks(WindowTasks tasks) {
    widget_view_task.store(tasks.apply_widget_view);
    always_on_top_task.store(tasks.apply_always_on_top);
}

std::string set_widget_view(const shell::AppHandle& app, bool enabled) {
    return hand_over(app, widget_view_task.load(), enabled);
}

std::string set_always_on_top(const shell::AppHandle& app, bool enabled) {
    return hand_over(app, always_on_top_task.load(), enabled);
}

}  // namespace corvane::commands
