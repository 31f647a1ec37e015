// The focus timer's record and its one-second step. From one input, the user's idle time, the record
// moves through an active session that counts down, overtime once the session has run out while the
// user keeps working, and a break once the user has been away for the idle threshold. The phases are
// not stored: they follow from the flags `break_due` and `on_break`.
#pragma once

#include <cstdint>
#include <optional>

namespace corvane {

inline constexpr uint64_t DEFAULT_ACTIVE_SECS = 2700;         // 45 minutes
inline constexpr uint64_t DEFAULT_IDLE_THRESHOLD_SECS = 180;  // 3 minutes

// All durations are whole seconds. A default record is the state at program start.
struct TimerState {
    std::optional<int64_t> snooze_until;  // end of a snooze of the break window (Unix seconds)
    uint64_t remaining = DEFAULT_ACTIVE_SECS;
    uint64_t idle_secs = 0;
    uint64_t idle_threshold = DEFAULT_IDLE_THRESHOLD_SECS;
    uint64_t active_duration = DEFAULT_ACTIVE_SECS;
    uint64_t overtime = 0;
    uint64_t break_elapsed = 0;
    bool break_due = false;
    bool idle = false;
    bool on_break = false;
    bool dismissed = false;

    bool operator==(const TimerState&) const = default;
};

// Advances the record by one second with the idle reading `idle_reading` (whole seconds).
// The caller holds AppState's lock. Returns true exactly when this step ended an active session
// (active -> overtime or active -> break); false for every other step.
bool step_timer(TimerState& state, uint64_t idle_reading);

}  // namespace corvane
