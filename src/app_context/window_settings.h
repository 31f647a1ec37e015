// WindowSettings: how a configured window is created by the shell (sizes in logical pixels).
// Defaults here are the shell's defaults; the configuration sets what differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

struct WindowSettings {
    std::string label;
    std::string title = "Corvane";
    std::string url = "index.html";  // a path of the asset table
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;  // unset: the system places the window
    bool create = true;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool center = false;
    bool maximized = false;
    bool fullscreen = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool shadow = true;
    bool transparent = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    std::optional<Rgba> background_color;
    std::optional<bool> devtools;      // unset: the shell's default for the build
    std::optional<std::string> theme;  // "light" or "dark"; unset: follow the system

    bool operator==(const WindowSettings&) const = default;
};

}  // namespace corvane
