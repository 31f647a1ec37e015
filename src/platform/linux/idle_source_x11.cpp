// The user's idle time on X11: the screen-saver extension (MIT-SCREEN-SAVER) queried with
// XScreenSaverQueryInfo on a display connection of its own to $DISPLAY, the display the windows use.
// The toolkit's connection belongs to the main thread; this one is used only under `mutex`, so the
// query is safe from any thread without XInitThreads. Xwayland sees only the input that goes to X11
// windows, so on a Wayland session (and on any Xwayland server) this source is refused: it would
// report a user who works in Wayland windows as idle.
#include "platform/linux/idle_sources_linux.h"  // first: Xlib defines a macro named Status

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>
#include <mutex>
#include <string>

// Xlib's Status macro (an int) would hide the program's own Status from here on.
#undef Status

namespace corvane::platform {

namespace {

struct IdleDisplay {
    std::mutex mutex;
    Display* display = nullptr;  // open and usable while not null
    bool lost = false;           // the server went away; never reopened
};

IdleDisplay& idle_display() {
    static IdleDisplay state;
    return state;
}

// Xlib ends the process after an I/O error unless the display's exit handler returns. Returning
// here leaves the connection marked dead: every later query on it fails and is answered below.
void on_idle_display_io_exit(Display*, void*) { idle_display().lost = true; }

// Opens the connection and checks the extension; the caller holds the mutex.
Result<Display*> open_idle_display() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (session != nullptr && std::string(session) == "wayland") {
        return make_error("the Wayland session gives no idle time to X11 clients");
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        return make_error(std::string("cannot open X display '") + (name != nullptr ? name : "") + "'");
    }
    int opcode = 0;
    int event_base = 0;
    int error_base = 0;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event_base, &error_base)) {
        XCloseDisplay(display);
        return make_error("the X server is Xwayland, which gives no idle time of the Wayland session");
    }
    if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) {
        XCloseDisplay(display);
        return make_error("the X server has no MIT-SCREEN-SAVER extension");
    }
    XSetIOErrorExitHandler(display, on_idle_display_io_exit, nullptr);
    return display;
}

Result<uint64_t> query_x11_idle_millis() {
    IdleDisplay& state = idle_display();
    std::lock_guard<std::mutex> hold(state.mutex);
    if (state.lost) return make_error("the connection to the X server was lost");
    if (state.display == nullptr) {
        auto opened = open_idle_display();
        if (!opened) return opened.error();
        state.display = *opened;
    }
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) return make_error("out of memory");
    const int ok = XScreenSaverQueryInfo(state.display, DefaultRootWindow(state.display), info);
    const unsigned long idle = info->idle;
    XFree(info);
    if (state.lost) return make_error("the connection to the X server was lost");
    if (!ok) return make_error("XScreenSaverQueryInfo failed");
    return static_cast<uint64_t>(idle);
}

}  // namespace

Result<IdleReader> open_x11_idle_source() {
    auto first = query_x11_idle_millis();
    if (!first) return first.error();
    return IdleReader(query_x11_idle_millis);
}

}  // namespace corvane::platform
