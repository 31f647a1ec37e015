// The phase step as a table: each row is a record before the step, the idle reading, and what the
// record and the result must be afterwards.
#include <gtest/gtest.h>

#include "timer/timer_state.h"

namespace corvane {
namespace {

TimerState active(uint64_t remaining) {
    TimerState s;
    s.remaining = remaining;
    return s;
}

TimerState overtime(uint64_t count) {
    TimerState s;
    s.remaining = 0;
    s.break_due = true;
    s.overtime = count;
    return s;
}

TimerState on_break(uint64_t elapsed, uint64_t overtime_count = 0) {
    TimerState s = overtime(overtime_count);
    s.on_break = true;
    s.idle = true;
    s.break_elapsed = elapsed;
    return s;
}

struct StepCase {
    const char* name;
    TimerState before;
    uint64_t reading;
    bool result;
    TimerState after;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

// Every field, so that a failed comparison shows which one differs.
void PrintTo(const TimerState& s, std::ostream* os) {
    *os << "{snooze_until=" << (s.snooze_until ? std::to_string(*s.snooze_until) : "none")
        << " remaining=" << s.remaining << " idle_secs=" << s.idle_secs << " idle_threshold=" << s.idle_threshold
        << " active_duration=" << s.active_duration << " overtime=" << s.overtime
        << " break_elapsed=" << s.break_elapsed << " break_due=" << s.break_due << " idle=" << s.idle
        << " on_break=" << s.on_break << " dismissed=" << s.dismissed << "}";
}

namespace {

TimerState with(TimerState s, void (*edit)(TimerState&)) {
    edit(s);
    return s;
}

class StepTimer : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTimer, MovesTheRecordAsTheTransitionTableSays) {
    const StepCase& c = GetParam();
    TimerState s = c.before;
    EXPECT_EQ(step_timer(s, c.reading), c.result);
    EXPECT_EQ(s, c.after);
}

const StepCase STEP_CASES[] = {
    {"default_record_counts_down", TimerState{}, 0, false,
     with(TimerState{}, [](TimerState& s) { s.remaining = 2699; })},
    {"reading_below_threshold_is_present", active(100), 179, false,
     with(active(99), [](TimerState& s) { s.idle_secs = 179; })},
    {"reading_equal_to_threshold_starts_break", active(1200), 180, true,
     with(active(1200), [](TimerState& s) {
         s.idle_secs = 180; s.break_due = true; s.idle = true; s.on_break = true;
     })},
    {"remaining_one_runs_out_into_overtime", active(1), 0, true, overtime(0)},
    {"remaining_zero_on_entry_runs_out_without_counting", active(0), 3, true,
     with(overtime(0), [](TimerState& s) { s.idle_secs = 3; })},
    {"overtime_counts_while_present", overtime(0), 0, false, overtime(1)},
    {"overtime_to_break_keeps_overtime_and_counts_one", overtime(300), 200, false,
     with(on_break(1, 300), [](TimerState& s) { s.idle_secs = 200; })},
    {"break_counts_while_idle", on_break(5), 500, false,
     with(on_break(6), [](TimerState& s) { s.idle_secs = 500; })},
    {"return_from_break_resets_the_cycle",
     with(on_break(40, 12), [](TimerState& s) {
         s.active_duration = 3000; s.dismissed = true; s.snooze_until = 12345;
     }),
     2, false,
     with(active(3000), [](TimerState& s) { s.active_duration = 3000; s.idle_secs = 2; })},
    {"threshold_raised_during_break_ends_it_next_step",
     with(on_break(7), [](TimerState& s) { s.idle_threshold = 600; }),
     300, false,
     with(active(2700), [](TimerState& s) { s.idle_threshold = 600; s.idle_secs = 300; })},
    {"step_never_reads_dismissed_or_snooze_in_a_session",
     with(active(10), [](TimerState& s) { s.dismissed = true; s.snooze_until = -5; }), 0, false,
     with(active(9), [](TimerState& s) { s.dismissed = true; s.snooze_until = -5; })},
};

INSTANTIATE_TEST_SUITE_P(Table, StepTimer, ::testing::ValuesIn(STEP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StepTimerSequence, BreakFromSessionCountsFromTheNextStepAndOvertimeFromTheSecond) {
    TimerState s = active(1200);
    EXPECT_TRUE(step_timer(s, 180));
    EXPECT_EQ(s.break_elapsed, 0u);
    EXPECT_FALSE(step_timer(s, 181));
    EXPECT_EQ(s.break_elapsed, 1u);
    EXPECT_EQ(s.remaining, 1200u);
    EXPECT_FALSE(step_timer(s, 0));  // back: a full new session, whatever was left before
    EXPECT_EQ(s.remaining, 2700u);

    TimerState t = active(1);
    EXPECT_TRUE(step_timer(t, 0));
    EXPECT_EQ(t.overtime, 0u);
    EXPECT_FALSE(step_timer(t, 0));
    EXPECT_EQ(t.overtime, 1u);
    EXPECT_EQ(t.remaining, 0u);
}

}  // namespace
}  // namespace corvane
