// The idle sources of the Linux desktops, one per family, each opened by the chooser in the order of
// linux_idle_candidates(): GNOME's Mutter IdleMonitor and the freedesktop ScreenSaver service on the
// session bus, the ext-idle-notify-v1 protocol of the Wayland compositor, and the X11 screen-saver
// extension. Opening a source proves that it answers; its error says why it was refused.
#pragma once

#include <vector>

#include "platform/idle_source_choice.h"

namespace corvane::platform {

// org.gnome.Mutter.IdleMonitor.GetIdletime on the session bus (GNOME, Wayland and X11).
Result<IdleReader> open_mutter_idle_source();

// org.freedesktop.ScreenSaver.GetSessionIdleTime on the session bus (KDE Plasma on X11 and others).
Result<IdleReader> open_screensaver_idle_source();

// ext_idle_notifier_v1 of the Wayland compositor ($WAYLAND_DISPLAY): wlroots desktops, KWin.
Result<IdleReader> open_ext_idle_notify_source();

// XScreenSaverQueryInfo on $DISPLAY; refused on a Wayland session and on Xwayland.
Result<IdleReader> open_x11_idle_source();

// The candidates in the order they are tried.
std::vector<IdleCandidate> linux_idle_candidates();

}  // namespace corvane::platform
