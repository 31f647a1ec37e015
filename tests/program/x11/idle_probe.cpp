// A small driver for the X11 tests: runs the idle query or the session-end watch in a process of
// its own (the idle connection and the watch are per process) and prints what happened.
//   idle_probe idle            -> "ok <millis>" or "error <text>"
//   idle_probe watch-display   -> watches, reads the idle time, waits for the X server to go away,
//                                 then prints "end <reason>" and "alive" (the process survives)
//   idle_probe watch-signal    -> watches, prints "ready", then prints "end <reason>" on SIGTERM
//   idle_probe watch-gdk       -> opens the display through GDK and guards it as the shell's GTK
//                                 backend does, watches, runs GLib's main loop and reports the
//                                 server's end like watch-display
#include <gdk/gdk.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "platform/idle_time.h"
#include "platform/session_end.h"
#include "shell/gtk/display_guard.h"

using namespace corvane;

namespace {

// Iterates the toolkit's main loop (when it is in use) and waits up to 100 ms for `reason`.
bool ended_within(std::future<std::string>& reason, bool toolkit) {
    if (!toolkit) return reason.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
    for (int i = 0; i < 10; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (reason.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) return true;
    }
    return false;
}

int watch(bool display, bool toolkit = false) {
    std::promise<std::string> ended;
    auto reason = ended.get_future();
    auto status = platform::watch_session_end([&ended](std::string_view r) { ended.set_value(std::string(r)); });
    if (!status) {
        std::printf("error %s\n", status.error().message.c_str());
        return 1;
    }
    if (display) {
        if (toolkit) {
            // Something on the toolkit's connection that waits for the server, as a toolkit does.
            gdk_display_sync(gdk_display_get_default());
        }
        auto first = platform::query_idle_millis();
        std::printf("%s\n", first ? "connected" : ("error " + first.error().message).c_str());
    } else {
        std::printf("ready\n");
    }
    std::fflush(stdout);
    for (int i = 0; i < 200; ++i) {
        if (display && !toolkit) (void)platform::query_idle_millis();  // the toolkit notices first
        if (ended_within(reason, toolkit)) {
            std::printf("end %s\n", reason.get().c_str());
            auto after = platform::query_idle_millis();
            std::printf("after %s\nalive\n", after ? "ok" : "error");
            return 0;
        }
    }
    std::printf("timeout\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "idle";
    if (mode == "idle") {
        auto idle = platform::query_idle_millis();
        if (idle) std::printf("ok %llu\n", static_cast<unsigned long long>(*idle));
        else std::printf("error %s\n", idle.error().message.c_str());
        std::printf("source %s\n", platform::idle_source_name());
        return 0;
    }
    if (mode == "watch-display") return watch(true);
    if (mode == "watch-signal") return watch(false);
    if (mode == "watch-gdk") {
        if (!gdk_init_check(&argc, &argv)) {
            std::printf("error no toolkit display\n");
            return 1;
        }
        shell::guard_toolkit_display();
        return watch(true, true);
    }
    return 2;
}
