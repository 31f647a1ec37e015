// The window toolkit's display connection at the end of a session. When the X server goes away
// (log-out, a display server that crashed), Xlib ends the process from inside the toolkit unless
// told otherwise; the program instead has to live long enough to run its exit request and write the
// phase in progress. Wayland displays are left to the toolkit.
#pragma once

namespace corvane::shell {

// On an X11 display: gives the toolkit's connection an exit handler that returns (the process
// survives with the connection marked dead) and makes Xlib's process-wide I/O error handler hand
// the loss to the platform's session-end watch (platform::report_display_lost); a loss before the
// watch has started is a fatal stop. Call it once the toolkit has opened its display; it does
// nothing on any other display or without one.
void guard_toolkit_display();

}  // namespace corvane::shell
