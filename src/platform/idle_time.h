// The user's idle time: how long ago the last keyboard or mouse input of the user's session was.
// Linux: one source per desktop family (GNOME's Mutter, the freedesktop ScreenSaver service, a
// Wayland compositor's ext-idle-notify-v1, the X11 screen-saver extension), chosen once per process
// by the first call of either function below. Windows: GetLastInputInfo and GetTickCount.
#pragma once

#include <cstdint>
#include <string>

#include "util/result.h"

namespace corvane::platform {

// Milliseconds since the user's last input, or an error when the system cannot tell. When no source
// could be chosen, the error names each candidate with the reason it was refused.
// Safe to call from any thread.
Result<uint64_t> query_idle_millis();

// The name of the idle source for the log ("GetLastInputInfo" on Windows, the chosen source on
// Linux, "none" when there is none).
const char* idle_source_name();

}  // namespace corvane::platform
