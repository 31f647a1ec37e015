// The autostart plug-in: "plugin:autostart|enable", "disable" and "is_enabled" for the pages, over
// the platform's autostart entry named after the product, which starts the running executable with
// the launch arguments given here.
#pragma once

#include <string>
#include <vector>

#include "shell/shell.h"

namespace corvane::shell {

// The plug-in ("autostart"). Its set-up finds the running executable (a failure fails the shell's
// build) and takes the entry's name from the context (the product's display name). Replies:
// enable -> null, disable -> null, is_enabled -> bool; failures reply with the system's text.
Plugin make_autostart_plugin(std::vector<std::string> launch_args);

}  // namespace corvane::shell
