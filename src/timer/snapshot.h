// StateSnapshot: what the pages see of the timer, copied under AppState's lock and written as compact
// JSON with a fixed key order. The same text is the payload of every "tick" and the reply of the
// state-changing commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "timer/timer_state.h"

namespace corvane {

struct StateSnapshot {
    std::string phase;  // "break" while a break is due (overtime or break), else "active"
    uint64_t remaining = 0;
    bool idle = false;
    uint64_t idle_secs = 0;
    uint64_t idle_threshold = 0;
    uint64_t active_secs = 0;  // the configured session length
    uint64_t overtime = 0;
    uint64_t break_elapsed = 0;
    bool on_break = false;

    bool operator==(const StateSnapshot&) const = default;
};

// Copies the record into a snapshot. The caller holds AppState's lock.
StateSnapshot build_snapshot(const TimerState& state);

// The snapshot as compact JSON: {"phase":…,"remaining":…,"idle":…,"idleSecs":…,"idleThreshold":…,
// "activeSecs":…,"overtime":…,"breakElapsed":…,"onBreak":…}, integers exact over the full u64 range.
std::string serialize_snapshot(const StateSnapshot& snapshot);

// The phase label of a snapshot: "active" when its phase text is exactly "active", else "break" when
// on break, else "overtime". Returns one of three static texts.
std::string_view phase_label(const StateSnapshot& snapshot);

}  // namespace corvane
