// Input for tests under KWin, through its org_kde_kwin_fake_input protocol (offered to any client
// when KWin runs with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1). Each argument is one action:
//   move          a relative pointer motion of a few pixels there and back
//   at:X,Y        the pointer to X,Y of the compositor's space
//   click         a press and release of the left button
//   key:CODE      a press and release of the evdev key CODE; "key:29+16" holds 29 while 16 is typed
//   wait:MS       a pause with the connection open
// KWin's virtual backend has no input device of its own: the seat gains a pointer and a keyboard
// while this client is connected and loses them when it leaves, so clients bind their pointer only
// after the connection is made. Pointer actions meant for a window therefore follow a pause
// ("wait:500 at:100,100 wait:300 click wait:300").
// Prints "done" after the compositor has taken every request, or an error.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <chrono>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* g_input = nullptr;

void on_global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        g_input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener LISTENER = {on_global, on_global_remove};

}  // namespace

int main(int argc, char** argv) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::printf("error cannot connect\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &LISTENER, nullptr);
    wl_display_roundtrip(display);
    if (g_input == nullptr) {
        std::printf("error no org_kde_kwin_fake_input of version 4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(g_input, "corvane tests", "input for the idle tests");
    for (int i = 1; i < argc; ++i) {
        const std::string action = argv[i];
        if (action == "move") {
            org_kde_kwin_fake_input_pointer_motion(g_input, wl_fixed_from_int(3), wl_fixed_from_int(0));
            org_kde_kwin_fake_input_pointer_motion(g_input, wl_fixed_from_int(-3), wl_fixed_from_int(0));
        } else if (action.rfind("at:", 0) == 0) {
            int x = 0, y = 0;
            std::sscanf(action.c_str() + 3, "%d,%d", &x, &y);
            org_kde_kwin_fake_input_pointer_motion_absolute(g_input, wl_fixed_from_int(x), wl_fixed_from_int(y));
        } else if (action.rfind("wait:", 0) == 0) {
            wl_display_roundtrip(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(action.c_str() + 5)));
        } else if (action == "click") {
            org_kde_kwin_fake_input_button(g_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
            org_kde_kwin_fake_input_button(g_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (action.rfind("key:", 0) == 0) {
            unsigned held = 0, key = 0;
            if (std::sscanf(action.c_str() + 4, "%u+%u", &held, &key) == 2) {
                org_kde_kwin_fake_input_keyboard_key(g_input, held, WL_KEYBOARD_KEY_STATE_PRESSED);
                org_kde_kwin_fake_input_keyboard_key(g_input, key, WL_KEYBOARD_KEY_STATE_PRESSED);
                org_kde_kwin_fake_input_keyboard_key(g_input, key, WL_KEYBOARD_KEY_STATE_RELEASED);
                org_kde_kwin_fake_input_keyboard_key(g_input, held, WL_KEYBOARD_KEY_STATE_RELEASED);
            } else {
                org_kde_kwin_fake_input_keyboard_key(g_input, held, WL_KEYBOARD_KEY_STATE_PRESSED);
                org_kde_kwin_fake_input_keyboard_key(g_input, held, WL_KEYBOARD_KEY_STATE_RELEASED);
            }
        } else {
            std::printf("error unknown action '%s'\n", action.c_str());
            return 2;
        }
    }
    if (wl_display_roundtrip(display) < 0) {
        std::printf("error the compositor refused the input\n");
        return 1;
    }
    std::printf("done\n");
    wl_display_disconnect(display);
    return 0;
}
