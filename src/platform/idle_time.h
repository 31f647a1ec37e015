// The user's idle time: how long ago the last keyboard or mouse input of the user's session was.
// Linux: the X11 screen-saver extension on the display the windows use ($DISPLAY). Windows:
// GetLastInputInfo and GetTickCount.
#pragma once

#include <cstdint>
#include <string>

#include "util/result.h"

namespace corvane::platform {

// Milliseconds since the user's last input, or an error when the system cannot tell.
// Safe to call from any thread.
Result<uint64_t> query_idle_millis();

// The name of the idle source for the log ("GetLastInputInfo" on Windows, the X11 query on Linux).
const char* idle_source_name();

}  // namespace corvane::platform
