// The relaunch callback.
#include "app/on_second_instance.h"

#include "log/log.h"
#include "app/window_table.h"

namespace corvane {

void on_second_instance(const shell::AppHandle& app, const std::vector<std::string>& /*args*/,
                        const std::string& /*working_dir*/) {
    log_message("reopen: single-instance relaunch \u2014 showing the main window (show_main)");
    auto main = app.get_window(MAIN_LABEL);
    if (!main) {
        log_message("reopen: no 'main' window found to show");
        return;
    }
    main->unminimize();
    main->show();
    main->set_focus();
}

}  // namespace corvane
