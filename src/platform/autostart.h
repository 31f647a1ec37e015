// The autostart entry: whether the program starts by itself when the user logs on. `name` is the
// product's display name, `exe_path` the full path of the running executable and `args` the launch
// arguments that the entry passes (["--autostarted"]).
// Windows: the text value `name` under HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run holding
// the quoted path and the arguments, plus the Explorer's StartupApproved mark of the same name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace corvane::platform {

// Writes (creates or replaces) the entry. Fails with the system's text when it cannot be written.
Status autostart_enable(std::string_view name, const std::string& exe_path, const std::vector<std::string>& args);

// Removes the entry. Fails when there is none or it cannot be removed.
Status autostart_disable(std::string_view name);

// Whether the entry is present and not switched off by the user in the system's start-up settings.
// Fails only when the place where entries live cannot be read at all.
Result<bool> autostart_is_enabled(std::string_view name);

}  // namespace corvane::platform
