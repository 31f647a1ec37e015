// The idle-time query on Linux: the first query (or name lookup) chooses the desktop's idle source
// once for the life of the process, trying the candidates in this order, and every later query reads
// the chosen one:
// 1. GNOME's Mutter IdleMonitor (session bus), exact to the millisecond, on Wayland and X11;
// 2. the freedesktop ScreenSaver service (session bus), where it answers and changes (KDE on X11);
// 3. the compositor's ext-idle-notify-v1 (wlroots desktops, KWin), see its file for how exact it is;
// 4. the X11 screen-saver extension, never on a Wayland session.
// The bus sources come first because they see every input of the session whatever the display
// protocol; the X11 query comes last because it is blind to Wayland clients' input.
#include <string>

#include "platform/idle_source_choice.h"
#include "platform/idle_time.h"
#include "platform/linux/idle_sources_linux.h"

namespace corvane::platform {

namespace {

const Result<IdleSource>& chosen_idle_source() {
    static const Result<IdleSource> chosen = choose_idle_source(linux_idle_candidates());
    return chosen;
}

}  // namespace

std::vector<IdleCandidate> linux_idle_candidates() {
    return {
        {"org.gnome.Mutter.IdleMonitor", open_mutter_idle_source},
        {"org.freedesktop.ScreenSaver", open_screensaver_idle_source},
        {"ext-idle-notify-v1", open_ext_idle_notify_source},
        {"XScreenSaverQueryInfo", open_x11_idle_source},
    };
}

Result<uint64_t> query_idle_millis() {
    const Result<IdleSource>& chosen = chosen_idle_source();
    if (!chosen) return chosen.error();
    return chosen->read();
}

const char* idle_source_name() {
    const Result<IdleSource>& chosen = chosen_idle_source();
    return chosen ? chosen->name.c_str() : "none";
}

}  // namespace corvane::platform
