// PrevMainSize: how window "main" was just before it entered the widget view, kept so that leaving
// the widget view can give the window back what it had: its normal inner size and whether it was
// maximised. The size is in physical pixels, because that is what the size query returns and what
// restores the same pixel count on any monitor; for a maximised window it is the size the window
// had before it was maximised, so that un-maximising after the return gives that size again.
#pragma once

#include <optional>

#include "shell/window.h"
#include "util/guarded.h"

namespace corvane {

struct SavedMainWindow {
    std::optional<shell::PhysicalSize> size;  // absent: the size could not be read
    bool maximized = false;
};

using PrevMainSize = Guarded<std::optional<SavedMainWindow>>;

}  // namespace corvane
