// The watch over a window's web process: timelines of scripts sent and answered, and when the
// process counts as hung.
#include "shell/responsiveness_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using corvane::shell::kUnansweredBound;
using corvane::shell::ResponsivenessWatch;
using namespace std::chrono_literals;

namespace {

using Clock = ResponsivenessWatch::Clock;

// One event of a timeline: at `ms`, a script sent ('s'), answered ('a') or dropped ('d'), or the
// process ended ('x').
struct Step {
    int ms;
    char what;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    int check_ms;                     // when hung() and silent_for() are asked, after the steps
    bool hung;
    std::optional<int> silent_ms;
};

Clock::time_point at(int ms) { return Clock::time_point{} + std::chrono::milliseconds(ms); }

// Ticks once a second from `from` to `to` (inclusive), each answered `delay` ms later (no answer
// when delay < 0).
std::vector<Step> ticks(int from, int to, int delay) {
    std::vector<Step> steps;
    for (int t = from; t <= to; t += 1000) {
        steps.push_back({t, 's'});
        if (delay >= 0) steps.push_back({t + delay, 'a'});
    }
    return steps;
}

std::vector<Step> join(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Applies the steps up to `until_ms` in the order of their times (steps of one time as listed).
void run(ResponsivenessWatch& watch, std::vector<Step> steps, int until_ms = 1 << 30) {
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.ms < b.ms; });
    for (const Step& s : steps) {
        if (s.ms > until_ms) break;
        switch (s.what) {
            case 's': watch.script_sent(at(s.ms)); break;
            case 'a': watch.script_answered(at(s.ms)); break;
            case 'd': watch.script_dropped(); break;
            case 'x': watch.reset(); break;
        }
    }
}

TEST(ResponsivenessWatch, Timelines) {
    const int bound = int(std::chrono::milliseconds(kUnansweredBound).count());
    const Case cases[] = {
        {"ticks answered at once", ticks(0, 30000, 5), 30500, false, std::nullopt},
        {"ticks answered late, each within the bound", ticks(0, 30000, 2500), 30100, false, 600},
        {"no answer since the script at 2 s", join(ticks(0, 1000, 5), ticks(2000, 12000, -1)), 2000 + bound, true,
         bound},
        {"one moment short of the bound", join(ticks(0, 1000, 5), ticks(2000, 11000, -1)), 1999 + bound, false,
         bound - 1},
        // Nine scripts out, then the oldest is answered: the wait for the rest starts there.
        {"an answer restarts the wait for the scripts still out",
         join(ticks(0, 8000, -1), {{8500, 'a'}, {9000, 's'}, {10000, 's'}}), 12000, false, 3500},
        {"the same after a full bound from that answer", join(ticks(0, 8000, -1), join({{8500, 'a'}}, ticks(9000, 19000, -1))),
         8500 + bound, true, bound},
        // The whole program stopped for a minute with one script out: counted from the next one.
        {"the window itself was held", {{0, 's'}, {60000, 's'}}, 61000, false, 1000},
        {"held, then still no answer", join({{0, 's'}}, ticks(60000, 70000, -1)), 60000 + bound, true, bound},
        {"dropped scripts leave nothing to wait for", {{0, 's'}, {100, 'd'}, {1000, 's'}, {1100, 'd'}}, 60000, false,
         std::nullopt},
        {"an ended process leaves nothing outstanding",
         join(join(ticks(0, 9000, -1), {{9500, 'x'}}), ticks(10000, 30000, 5)), 30500, false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        ResponsivenessWatch watch;
        run(watch, c.steps, c.check_ms);
        EXPECT_EQ(watch.hung(at(c.check_ms)), c.hung) << c.name;
        const auto silent = watch.silent_for(at(c.check_ms));
        ASSERT_EQ(silent.has_value(), c.silent_ms.has_value()) << c.name;
        if (silent) {
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(*silent).count(), *c.silent_ms) << c.name;
        }
    }
}

// What an answer reports: the silence it ends, from the last sign of life.
TEST(ResponsivenessWatch, ReportsTheSilenceThatEnds) {
    ResponsivenessWatch watch;
    run(watch, {{0, 's'}, {1000, 's'}, {2000, 's'}});
    EXPECT_EQ(watch.script_answered(at(2500)), 2500ms);
    EXPECT_EQ(watch.script_answered(at(2600)), 100ms);
    EXPECT_EQ(watch.script_answered(at(2700)), 100ms);
    EXPECT_EQ(watch.script_answered(at(2800)), 0ms) << "an answer nobody waited for";
}

}  // namespace
