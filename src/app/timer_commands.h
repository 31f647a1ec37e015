// The commands that read or change the focus timer's record. Each takes AppState's lock for its
// change and the snapshot only, and gives back the reply's JSON text once the lock is released, so
// the caller replies with no lock held. A broken lock throws BrokenLock (a fatal stop: the program
// ends and the call gets no reply).
#pragma once

#include <cstdint>
#include <string>

#include "timer/app_state.h"

namespace corvane::commands {

inline constexpr uint64_t SECS_PER_MINUTE = 60;
inline constexpr uint64_t MIN_ACTIVE_MINUTES = 1;
inline constexpr uint64_t MIN_IDLE_THRESHOLD_SECS = 5;

// The snapshot of the record as JSON.
std::string get_state(AppState& state);

// Session length max(minutes, 1) * 60 seconds (wrapping, no upper bound); restarts the countdown
// at the new length unless a break is due. Replies with the snapshot taken after the change.
std::string set_active_duration(AppState& state, uint64_t active_minutes);

// Idle threshold max(seconds, 5); the idle flag waits for the next tick. Replies with the snapshot.
std::string set_idle_threshold(AppState& state, uint64_t idle_secs);

// Snooze end now + max(minutes, 0) * 60 (Unix seconds, wrapping), the clock read under the lock.
// Replaces an earlier snooze; nothing else changes. Replies null.
std::string snooze_overtime(AppState& state, int64_t minutes);

// Sets the dismissed flag until the next session starts. Replies null.
std::string dismiss_overtime(AppState& state);

}  // namespace corvane::commands
