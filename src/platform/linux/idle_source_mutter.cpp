// GNOME's idle time: Mutter's IdleMonitor on the session bus, the core monitor's GetIdletime, which
// answers the milliseconds since the last input of any device the compositor sees (on Wayland and
// on X11 alike; idle inhibitors do not change it).
#include "platform/linux/idle_sources_linux.h"
#include "platform/linux/session_bus_linux.h"

namespace corvane::platform {

Result<IdleReader> open_mutter_idle_source() {
    auto reader = bus_idle_reader({"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                   "org.gnome.Mutter.IdleMonitor", "GetIdletime"});
    if (!reader) return reader.error();
    auto first = (*reader)();
    if (!first) return first.error();
    return reader;
}

}  // namespace corvane::platform
