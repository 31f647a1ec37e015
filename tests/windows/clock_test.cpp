// The Windows clock: the precise system clock against the C runtime's own clock, and the local
// calendar time against the system's time-zone conversion of the same instant.
#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>

#include "platform/clock.h"
#include "timer/clock.h"

namespace corvane::platform {
namespace {

TEST(WinClock, AgreesWithTheRuntimeClockAndStaysInItsRange) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const SystemTime now = system_time_now();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_GE(now.unix_secs, before);
    EXPECT_LE(now.unix_secs, after);
    EXPECT_LT(now.nanos, 1'000'000'000u);
    EXPECT_GT(now.unix_secs, 1'700'000'000);  // a machine set to a date before late 2023 is broken
    const int64_t whole = corvane::now_unix_secs();
    EXPECT_GE(whole, now.unix_secs);
    EXPECT_LE(whole, now.unix_secs + 5);
}

TEST(WinClock, UtcCalendarOfKnownInstants) {
    struct Case {
        SystemTime t;
        CalendarTime want;
    };
    const Case cases[] = {
        {{0, 0}, {1970, 1, 1, 0, 0, 0, 0}},
        {{0, 900'000'000}, {1970, 1, 1, 0, 0, 0, 900}},
        // 2025-03-14 09:05:07.004 UTC, and a fraction of 999.9 ms that must be cut to 999.
        {{1741943107, 4'000'000}, {2025, 3, 14, 9, 5, 7, 4}},
        {{1741943107, 999'900'000}, {2025, 3, 14, 9, 5, 7, 999}},
        {{-1, 0}, {1969, 12, 31, 23, 59, 59, 0}},
    };
    for (const Case& c : cases) {
        const CalendarTime got = to_utc_time(c.t);
        EXPECT_EQ(got.year, c.want.year) << c.t.unix_secs;
        EXPECT_EQ(got.month, c.want.month) << c.t.unix_secs;
        EXPECT_EQ(got.day, c.want.day) << c.t.unix_secs;
        EXPECT_EQ(got.hour, c.want.hour) << c.t.unix_secs;
        EXPECT_EQ(got.minute, c.want.minute) << c.t.unix_secs;
        EXPECT_EQ(got.second, c.want.second) << c.t.unix_secs;
        EXPECT_EQ(got.millis, c.want.millis) << c.t.unix_secs;
    }
}

TEST(WinClock, LocalTimeFollowsTheSystemTimeZone) {
    const SystemTime now = system_time_now();
    const std::optional<CalendarTime> local = to_local_time(now);
    ASSERT_TRUE(local.has_value());
    // The same instant converted by the system directly.
    SYSTEMTIME st;
    GetLocalTime(&st);
    const int got = local->hour * 60 + local->minute;
    const int want = st.wHour * 60 + st.wMinute;
    const int diff = (got - want + 1440) % 1440;
    EXPECT_TRUE(diff <= 1 || diff == 1439) << got << " vs " << want;
    EXPECT_EQ(local->millis, static_cast<int>(now.nanos / 1'000'000));
}

TEST(WinClock, BeforeTheUnixEpochTheWholeSecondsAreZero) {
    EXPECT_EQ(corvane::unix_secs_of({-5, 0}), 0);
    EXPECT_EQ(corvane::unix_secs_of({0, 900'000'000}), 0);
    EXPECT_EQ(corvane::unix_secs_of({1, 0}), 1);
}

}  // namespace
}  // namespace corvane::platform
