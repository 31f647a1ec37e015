// The relaunch callback: what the running instance does when a second launch in the same session
// hands itself over to it. It brings the widget window back; the second launch's arguments and
// working directory are not used.
#pragma once

#include <string>
#include <vector>

#include "shell/app_handle.h"

namespace corvane {

// Main thread: logs the relaunch, then un-minimises, shows and focuses window "main" (or logs that
// there is none).
void on_second_instance(const shell::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& working_dir);

}  // namespace corvane
