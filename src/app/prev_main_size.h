// PrevMainSize: the inner size of window "main" just before it entered the widget view, kept so that
// leaving the widget view can give the window back the size it had. Physical pixels, because that
// is what the size query returns and what restores the same pixel count on any monitor.
#pragma once

#include <optional>

#include "shell/window.h"
#include "util/guarded.h"

namespace corvane {

using PrevMainSize = Guarded<std::optional<shell::PhysicalSize>>;

}  // namespace corvane
