// Window commands: a copy of the application handle and one task handed to the main thread.
#include "app/window_commands.h"

#include "app/window_tasks.h"

namespace corvane::commands {

std::string set_widget_view(const shell::AppHandle& app, PrevMainSize& prev, bool enabled) {
    // A refused hand-over (the loop has ended) is dropped: the reply is null all the same.
    (void)app.run_on_main([copy = app, &prev, enabled] { apply_widget_view(copy, prev, enabled); });
    return "null";
}

std::string set_always_on_top(const shell::AppHandle& app, bool enabled) {
    (void)app.run_on_main([copy = app, enabled] { apply_always_on_top(copy, enabled); });
    return "null";
}

}  // namespace corvane::commands
