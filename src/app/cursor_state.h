// CursorState: the phase in progress, as the label and start (Unix seconds) of the phase that the
// ticker last saw begin, together with the ended phases whose rows could not be written yet.
// Shared between the ticker, which on every phase change writes the phase that ended (with the held
// rows before it) or holds it, then moves the cursor, and the exit flush, which writes the held
// rows and the last phase. One lock covers both, so that neither can see a phase that has left the
// cursor but is not yet held, and rows are written in the order the phases ended. Once the exit
// flush has taken the phase in progress the cursor is closed: the ticker, which runs on until the
// process ends, must not write that phase a second time when it sees it end.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "db/held_phases.h"
#include "util/guarded.h"

namespace corvane {

// first: "active", "overtime" or "break" (always one of the static label texts);
// second: the start of that phase in Unix seconds.
using PhaseCursor = std::pair<std::string_view, int64_t>;

struct CursorRecord {
    CursorRecord() = default;
    explicit CursorRecord(PhaseCursor start) : current(start) {}

    PhaseCursor current;  // the phase in progress
    HeldPhases held;      // ended phases not yet written, oldest first
    bool closed = false;  // set by the exit flush; no phase change is recorded after it
};

using CursorState = Guarded<CursorRecord>;

}  // namespace corvane
