// The configured sizes of window "main", and the specs of the two windows the program builds
// itself: fixed-size, frameless, always-on-top notices that take the focus and open in the middle
// of the screen.
#include "app/window_table.h"

namespace corvane {

namespace {

shell::WindowSpec notice_spec(std::string_view label, std::string page, std::string title,
                              shell::LogicalSize size) {
    shell::WindowSpec window_spec;
    window_spec.label = std::string(label);
    window_spec.page = std::move(page);
    window_spec.title = std::move(title);
    window_spec.inner_size = size;
    window_spec.resizable = false;
    window_spec.decorations = false;
    window_spec.always_on_top = true;
    window_spec.focused = true;
    window_spec.centred = true;
    return window_spec;
}

}  // namespace

std::optional<MainWindowSizes> configured_main_sizes(const AppConfig& config) {
    for (const WindowSettings& window : config.windows) {
        if (window.label != MAIN_LABEL) continue;
        return MainWindowSizes{shell::LogicalSize{window.width, window.height},
                               shell::LogicalSize{window.min_width.value_or(0), window.min_height.value_or(0)}};
    }
    return std::nullopt;
}

shell::WindowSpec break_window_spec() {
    return notice_spec(BREAK_LABEL, "alert.html", "Corvane \u2014 break", BREAK_WINDOW_SIZE);
}

shell::WindowSpec unsupported_window_spec() {
    return notice_spec(UNSUPPORTED_LABEL, "unsupported.html", "Corvane \u2014 unsupported system",
                       UNSUPPORTED_WINDOW_SIZE);
}

}  // namespace corvane
