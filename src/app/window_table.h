// The program's windows: their labels, pages, titles and sizes. "main" comes from the application
// configuration; "alert" (the break window) and "unsupported" (the unsupported-system notice) are
// built on demand from the specs here.
#pragma once

#include <string_view>

#include "shell/window.h"

namespace corvane {

inline constexpr std::string_view MAIN_LABEL = "main";
inline constexpr std::string_view BREAK_LABEL = "alert";
inline constexpr std::string_view UNSUPPORTED_LABEL = "unsupported";

inline constexpr shell::LogicalSize WIDGET_VIEW_SIZE{300, 384};
inline constexpr shell::LogicalSize MAIN_DEFAULT_SIZE{460, 600};
inline constexpr shell::LogicalSize MAIN_MIN_SIZE{400, 460};
inline constexpr shell::LogicalSize BREAK_WINDOW_SIZE{840, 680};
inline constexpr shell::LogicalSize UNSUPPORTED_WINDOW_SIZE{560, 500};

// What the break window is built from: "alert.html", "Corvane — break", 840 × 680, fixed size,
// frameless, always on top, focused and centred.
shell::WindowSpec break_window_spec();

// The unsupported-system notice: "unsupported.html", "Corvane — unsupported system", 560 × 500,
// otherwise the same attributes as the break window.
shell::WindowSpec unsupported_window_spec();

}  // namespace corvane
