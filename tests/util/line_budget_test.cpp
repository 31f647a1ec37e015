// The log-line budget on a fake clock: an hour of flood in both ways of telling of dropped lines
// (the count riding on the next line, as the window shell's refusal lines do, or notes of their own
// that take tokens, as the pages' lines do). What it writes stays within the burst and the rate,
// lines keep coming through all hour, the count keeps up with the flood, and every dropped line is
// counted exactly once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "util/line_budget.h"

namespace corvane {
namespace {

TEST(LineBudget, AnHourOfFloodStaysWithinTheRateAndCountsEveryDroppedLineOnce) {
    struct Case {
        const char* name;
        double per_second;
        double burst;
        LineBudget::Notes notes;
    };
    const Case cases[] = {
        {"count in the line", 1, 10, LineBudget::Notes::in_the_line},
        {"notes of their own", 1, 200, LineBudget::Notes::own_lines},
        {"notes of their own, faster", 5, 20, LineBudget::Notes::own_lines},
    };
    using std::chrono::milliseconds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineBudget budget(c.per_second, c.burst, c.notes);
        const auto t0 = LineBudget::Clock::time_point{} + std::chrono::hours(5);
        uint64_t sent = 0, written = 0, counted = 0, notes = 0, written_in_last_minute = 0;
        const auto take = [&](LineBudget::Clock::time_point now, bool last_minute) {
            ++sent;
            const LineBudget::Admission a = budget.admit(now);
            if (a.write) {
                ++written;
                written_in_last_minute += last_minute ? 1 : 0;
                counted += a.dropped;
                notes += a.dropped > 0 ? 1 : 0;
            } else if (a.first_drop) {
                ++notes;
                EXPECT_EQ(notes, 1u) << "one announcement for the whole flood";
            }
        };
        for (int ms = 0; ms < 3600 * 1000; ms += 7) take(t0 + milliseconds(ms), ms >= 3540 * 1000);
        // The count comes with the lines written during the flood, not only once it is over: what a
        // process ended now would leave untold is the last seconds' worth.
        EXPECT_LE(sent - written - counted, 3000u / 7) << "dropped and not yet counted at the flood's end";
        take(t0 + std::chrono::hours(1) + std::chrono::seconds(30), false);  // after the flood
        const double hour_lines = c.burst + 3600 * c.per_second;
        const uint64_t lines = written + (c.notes == LineBudget::Notes::own_lines ? notes : 0);
        EXPECT_LE(lines, hour_lines + 2) << written << " lines and " << notes << " notes";
        EXPECT_GE(lines, hour_lines - 2);
        EXPECT_GE(written_in_last_minute, static_cast<uint64_t>(c.per_second * 60 / 2 - 1));
        EXPECT_EQ(written + counted, sent);
    }
}

}  // namespace
}  // namespace corvane
