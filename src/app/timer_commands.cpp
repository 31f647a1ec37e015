// Timer commands: short critical sections on AppState, the snapshot taken inside them and written
// out after the lock is gone.
#include "app/timer_commands.h"

#include <algorithm>

#include "timer/clock.h"
#include "timer/snapshot.h"

namespace corvane::commands {
namespace {

constexpr const char* NULL_REPLY = "null";

}  // namespace

std::string get_state(AppState& state) {
    StateSnapshot snapshot;
    {
        auto held = lock_or_throw(*state.timer);
        snapshot = build_snapshot(*held);
    }
    return serialize_snapshot(snapshot);
}

std::string set_active_duration(AppState& state, uint64_t active_minutes) {
    StateSnapshot snapshot;
    {
        auto held = lock_or_throw(*state.timer);
        TimerState& timer = *held;
        timer.active_duration = std::max(active_minutes, MIN_ACTIVE_MINUTES) * SECS_PER_MINUTE;
        if (!timer.break_due) timer.remaining = timer.active_duration;
        snapshot = build_snapshot(timer);
    }
    return serialize_snapshot(snapshot);
}

std::string set_idle_threshold(AppState& state, uint64_t idle_secs) {
    StateSnapshot snapshot;
    {
        auto held = lock_or_throw(*state.timer);
        held->idle_threshold = std::max(idle_secs, MIN_IDLE_THRESHOLD_SECS);
        snapshot = build_snapshot(*held);
    }
    return serialize_snapshot(snapshot);
}

std::string snooze_overtime(AppState& state, int64_t minutes) {
    auto held = lock_or_throw(*state.timer);
    const int64_t now = now_unix_secs();
    // Signed arithmetic that wraps on overflow, done on the unsigned twins to stay defined.
    const uint64_t delay = static_cast<uint64_t>(std::max<int64_t>(minutes, 0)) * SECS_PER_MINUTE;
    held->snooze_until = static_cast<int64_t>(static_cast<uint64_t>(now) + delay);
    return NULL_REPLY;
}

std::string dismiss_overtime(AppState& state) {
    auto held = lock_or_throw(*state.timer);
    held->dismissed = true;
    return NULL_REPLY;
}

}  // namespace corvane::commands
