// The system wall clock and the local calendar time, the two time sources of the core.
// Linux reads CLOCK_REALTIME and the C library's time-zone rules; Windows reads the precise system
// clock (100-nanosecond resolution) and its own time-zone settings.
#pragma once

#include <cstdint>
#include <optional>

namespace corvane::platform {

// A reading of the wall clock: seconds since 1970-01-01 00:00:00 UTC (negative before 1970) and the
// nanoseconds within that second (0..999'999'999, always counted forward from `unix_secs`).
struct SystemTime {
    int64_t unix_secs = 0;
    uint32_t nanos = 0;
};

// A broken-down calendar time with milliseconds cut (not rounded) from the fraction.
struct CalendarTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..60
    int millis = 0;  // 0..999
};

// Reads the wall clock now.
SystemTime system_time_now();

// Converts a reading into the local time of the machine's time-zone settings; nothing when that
// cannot be done (time-zone data unreadable, or a time the system cannot represent).
std::optional<CalendarTime> to_local_time(SystemTime t);

// Converts a reading into UTC calendar time; always succeeds for readings from system_time_now().
CalendarTime to_utc_time(SystemTime t);

}  // namespace corvane::platform
