// The idle time from the Wayland compositor's ext-idle-notify-v1 protocol (wlroots desktops such as
// Sway, and KWin). The protocol gives no number: a notification made with a timeout says "idled" once
// the seat has had no input for that long and "resumed" at the next input. The source makes one
// notification with a timeout of one second on a connection of its own, and a thread of its own reads
// the events as they come and notes when "idled" arrived on the monotonic clock. A reading is then
// 0 before "idled" and one second plus the time since "idled" after it. How exact that is:
// - below one second of no input the reading is 0, the same whole-second count as the truth;
// - from one second on it trails the truth only by the delivery delay of the "idled" event;
// - the count starts when the notification is made: input before the program started is not seen,
//   so a user already away at start counts as idle from that moment;
// - an idle inhibitor (a video player, for one) keeps the seat from going idle, as the protocol asks.
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "ext-idle-notify-v1-client-protocol.h"
#include "platform/linux/idle_sources_linux.h"

namespace corvane::platform {

namespace {

constexpr uint32_t IDLE_TIMEOUT_MS = 1000;

using Clock = std::chrono::steady_clock;

// What the event thread tells the readers.
struct IdleState {
    std::mutex mutex;
    std::optional<Clock::time_point> idled_at;  // set between "idled" and "resumed"
    bool lost = false;                          // the connection failed; never reopened
};

struct Globals {
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && globals->notifier == nullptr) {
        globals->notifier = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    }
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener REGISTRY_LISTENER = {on_global, on_global_remove};

void on_idled(void* data, ext_idle_notification_v1*) {
    auto* state = static_cast<IdleState*>(data);
    std::lock_guard<std::mutex> hold(state->mutex);
    state->idled_at = Clock::now();
}

void on_resumed(void* data, ext_idle_notification_v1*) {
    auto* state = static_cast<IdleState*>(data);
    std::lock_guard<std::mutex> hold(state->mutex);
    state->idled_at.reset();
}

const ext_idle_notification_v1_listener NOTIFICATION_LISTENER = {on_idled, on_resumed};

// Ends a connection that will not be used, with the objects made on it.
void drop(wl_display* display, wl_registry* registry, const Globals& globals) {
    if (globals.notifier != nullptr) ext_idle_notifier_v1_destroy(globals.notifier);
    if (globals.seat != nullptr) wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
}

std::string connection_error(wl_display* display) {
    const int code = wl_display_get_error(display);
    return code != 0 ? std::strerror(code) : "unknown failure";
}

uint64_t reading_of(IdleState& state) {
    if (!state.idled_at) return 0;
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *state.idled_at);
    return IDLE_TIMEOUT_MS + static_cast<uint64_t>(since.count());
}

}  // namespace

Result<IdleReader> open_ext_idle_notify_source() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') return make_error("WAYLAND_DISPLAY is not set");
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return make_error(std::string("cannot connect to Wayland display '") + name + "': " + std::strerror(errno));
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &REGISTRY_LISTENER, &globals);
    if (wl_display_roundtrip(display) < 0) {
        const std::string reason = connection_error(display);
        drop(display, registry, globals);
        return make_error("the compositor did not answer: " + reason);
    }
    if (globals.notifier == nullptr) {
        drop(display, registry, globals);
        return make_error("the compositor does not offer ext_idle_notifier_v1");
    }
    if (globals.seat == nullptr) {
        drop(display, registry, globals);
        return make_error("the compositor offers no seat");
    }

    // Shared by the event thread and the readers; both live as long as the process.
    auto state = std::make_shared<IdleState>();
    ext_idle_notification_v1* notification =
        ext_idle_notifier_v1_get_idle_notification(globals.notifier, IDLE_TIMEOUT_MS, globals.seat);
    ext_idle_notification_v1_add_listener(notification, &NOTIFICATION_LISTENER, state.get());
    if (wl_display_roundtrip(display) < 0) {
        const std::string reason = connection_error(display);
        ext_idle_notification_v1_destroy(notification);
        drop(display, registry, globals);
        return make_error("the compositor refused the idle notification: " + reason);
    }

    try {
        std::thread([display, state] {
            while (wl_display_dispatch(display) >= 0) {
            }
            std::lock_guard<std::mutex> hold(state->mutex);
            state->lost = true;
        }).detach();
    } catch (const std::system_error& e) {
        ext_idle_notification_v1_destroy(notification);
        drop(display, registry, globals);
        return make_error(std::string("cannot start the event thread: ") + e.what());
    }

    return IdleReader([state]() -> Result<uint64_t> {
        std::lock_guard<std::mutex> hold(state->mutex);
        if (state->lost) return make_error("the connection to the Wayland compositor was lost");
        return reading_of(*state);
    });
}

}  // namespace corvane::platform
