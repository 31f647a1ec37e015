// guard_toolkit_display on GDK's X11 backend.
#include "shell/gtk/display_guard.h"

#include "platform/fatal_stop.h"
#include "platform/session_end.h"  // before Xlib, which defines a macro named Status

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#undef Status

namespace corvane::shell {

namespace {

extern "C" int on_display_io_error(Display*) {
    // Before the program watches for the end of its session nobody would act on the loss, and the
    // process would live on without a display: it ends here, as the toolkit would have ended it.
    if (!platform::report_display_lost()) platform::fatal_stop("the connection to the display was lost");
    return 0;
}

extern "C" void on_display_io_exit(Display*, void*) {
    // Returning keeps the process alive with the connection marked dead; the session-end watch
    // asks the event loop to end.
}

}  // namespace

void guard_toolkit_display() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    XSetIOErrorHandler(on_display_io_error);
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), on_display_io_exit, nullptr);
}

}  // namespace corvane::shell
