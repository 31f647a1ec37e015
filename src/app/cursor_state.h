// CursorState: the phase in progress, as the label and start (Unix seconds) of the phase that the
// ticker last saw begin. Shared between the ticker, which moves it on every phase change after
// recording the phase that ended, and the exit flush, which records the last phase from it.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "util/guarded.h"

namespace corvane {

// first: "active", "overtime" or "break" (always one of the static label texts);
// second: the start of that phase in Unix seconds.
using PhaseCursor = std::pair<std::string_view, int64_t>;
using CursorState = Guarded<PhaseCursor>;

}  // namespace corvane
