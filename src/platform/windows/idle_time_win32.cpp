// The user's idle time on Windows: the tick count of the session's last keyboard or mouse input
// (GetLastInputInfo), then the current tick count (GetTickCount), in that order.
#include <windows.h>

#include "platform/idle_time.h"
#include "platform/windows/idle_ticks.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {

Result<uint64_t> query_idle_millis() {
    LASTINPUTINFO info{};
    info.cbSize = 8;  // the 32-bit size field and the 32-bit tick count
    static_assert(sizeof(LASTINPUTINFO) == 8);
    if (!GetLastInputInfo(&info)) {
        return make_error("GetLastInputInfo failed: " + win32::system_error_text(GetLastError()));
    }
    const DWORD now = GetTickCount();
    return static_cast<uint64_t>(win32::idle_millis_between(info.dwTime, now));
}

const char* idle_source_name() { return "GetLastInputInfo"; }

}  // namespace corvane::platform
