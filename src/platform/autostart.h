// The autostart registrar's platform service: one entry per product that makes the session start
// the program at log-on. Linux: the XDG autostart entry $XDG_CONFIG_HOME/autostart/{name}.desktop.
// Windows: the Run value {name} under HKEY_CURRENT_USER with its StartupApproved value.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace corvane::platform::autostart {

// Writes the entry `name` afresh (created or replaced): it starts `exe` (a full path) with `args`.
// Rewriting it also clears a switch-off that the user made in the desktop's start-up settings.
// Errors carry the system's text.
Status enable(std::string_view name, const std::filesystem::path& exe, const std::vector<std::string>& args);

// Removes the entry `name`; an error when there is none or it cannot be removed.
Status disable(std::string_view name);

// Whether the entry `name` is on: false when it is missing, unreadable, not an entry of ours to
// read, or switched off by the user; true otherwise, whatever command it holds. An error when the
// place of entries itself cannot be found, or when something other than a regular file (a FIFO, a
// folder) lies in the entry's place: it is never opened in a way that could wait.
Result<bool> is_enabled(std::string_view name);

// The full path of the running executable.
Result<std::filesystem::path> running_executable();

}  // namespace corvane::platform::autostart
