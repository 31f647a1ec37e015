// The program's windows: their labels, pages, titles and sizes. "main" is described by the
// application configuration, which is the one home of its size and minimum size; "alert" (the
// break window) and "unsupported" (the unsupported-system notice) are built on demand from the
// specs here.
#pragma once

#include <optional>
#include <string_view>

#include "app_context/app_context.h"
#include "shell/window.h"

namespace corvane {

inline constexpr std::string_view MAIN_LABEL = "main";
inline constexpr std::string_view BREAK_LABEL = "alert";
inline constexpr std::string_view UNSUPPORTED_LABEL = "unsupported";

inline constexpr shell::LogicalSize WIDGET_VIEW_SIZE{300, 384};
inline constexpr shell::LogicalSize BREAK_WINDOW_SIZE{840, 680};
inline constexpr shell::LogicalSize UNSUPPORTED_WINDOW_SIZE{560, 500};

// Window "main" as the configuration describes it: its inner size and its minimum inner size (an
// unset minimum counts as 0), in logical pixels.
struct MainWindowSizes {
    shell::LogicalSize size;
    shell::LogicalSize min_size;
};

// The configured sizes of window "main"; nothing when the configuration names no such window.
std::optional<MainWindowSizes> configured_main_sizes(const AppConfig& config);

// What the break window is built from: "alert.html", "Corvane — break", 840 × 680, fixed size,
// frameless, always on top, focused and centred.
shell::WindowSpec break_window_spec();

// The unsupported-system notice: "unsupported.html", "Corvane — unsupported system", 560 × 500,
// otherwise the same attributes as the break window.
shell::WindowSpec unsupported_window_spec();

}  // namespace corvane
