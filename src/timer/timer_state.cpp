// The phase step of the focus timer. The step is the only writer of the counters and phase flags;
// the commands change only the settings, the snooze and the dismissed flag between steps.
#include "timer/timer_state.h"

namespace corvane {

namespace {

// The user came back from a break: a new session of full length, every cycle flag cleared.
void start_new_session(TimerState& s) {
    s.remaining = s.active_duration;
    s.break_due = false;
    s.idle = false;
    s.on_break = false;
    s.dismissed = false;
    s.snooze_until.reset();
    s.overtime = 0;
    s.break_elapsed = 0;
}

// The active session is over while the user works: overtime begins, `remaining` stays as it is.
bool enter_overtime(TimerState& s) {
    s.break_due = true;
    s.on_break = false;
    s.overtime = 0;
    s.break_elapsed = 0;
    return true;
}

}  // namespace

bool step_timer(TimerState& s, uint64_t idle_reading) {
    s.idle_secs = idle_reading;
    const bool idle = idle_reading >= s.idle_threshold;

    if (s.break_due) {
        if (idle) {
            // Overtime turning into a break keeps its overtime count; the break counts this step.
            s.idle = true;
            s.on_break = true;
            s.break_elapsed += 1;
            return false;
        }
        if (s.on_break) {
            start_new_session(s);
            return false;
        }
        s.idle = false;
        s.overtime += 1;
        return false;
    }

    if (idle) {
        // The user went away during the session: the break begins now and counts from the next step.
        s.break_due = true;
        s.idle = true;
        s.on_break = true;
        s.overtime = 0;
        s.break_elapsed = 0;
        return true;
    }

    s.idle = false;
    if (s.remaining == 0) return enter_overtime(s);
    s.remaining -= 1;
    if (s.remaining == 0) return enter_overtime(s);
    return false;
}

}  // namespace corvane
