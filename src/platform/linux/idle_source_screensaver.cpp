// The freedesktop ScreenSaver service's GetSessionIdleTime on the session bus. What it answers
// depends on who provides the service: KDE Plasma's screen locker answers the milliseconds since
// the last input on X11 and refuses the call on Wayland; GNOME's proxy of the service has no such
// method; older providers answer a constant 0. A source that answers but never changes is refused,
// so a constant can never pass for a user who is always present.
#include <chrono>
#include <thread>

#include "platform/linux/idle_sources_linux.h"
#include "platform/linux/session_bus_linux.h"

namespace corvane::platform {

namespace {

// Three readings over 1.2 s: a live source in milliseconds differs in the second one.
constexpr int PROBE_READINGS = 3;
constexpr auto PROBE_PAUSE = std::chrono::milliseconds(600);

}  // namespace

Result<IdleReader> open_screensaver_idle_source() {
    auto reader = bus_idle_reader({"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                   "org.freedesktop.ScreenSaver", "GetSessionIdleTime"});
    if (!reader) return reader.error();
    const Status live = require_changing_readings(*reader, PROBE_READINGS, [] { std::this_thread::sleep_for(PROBE_PAUSE); });
    if (!live) return live.error();
    return reader;
}

}  // namespace corvane::platform
