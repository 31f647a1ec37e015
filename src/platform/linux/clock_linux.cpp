// Wall clock and local time on Linux: CLOCK_REALTIME and the C library's time-zone rules (TZ,
// /etc/localtime).
#include <ctime>

#include "platform/clock.h"

namespace corvane::platform {

namespace {

CalendarTime from_tm(const std::tm& tm, uint32_t nanos) {
    CalendarTime c;
    c.year = tm.tm_year + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    c.millis = static_cast<int>(nanos / 1'000'000);  // cut, not rounded
    return c;
}

}  // namespace

SystemTime system_time_now() {
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return {};
    return SystemTime{static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
}

std::optional<CalendarTime> to_local_time(SystemTime t) {
    const time_t secs = static_cast<time_t>(t.unix_secs);
    std::tm tm{};
    if (localtime_r(&secs, &tm) == nullptr) return std::nullopt;
    return from_tm(tm, t.nanos);
}

CalendarTime to_utc_time(SystemTime t) {
    const time_t secs = static_cast<time_t>(t.unix_secs);
    std::tm tm{};
    if (gmtime_r(&secs, &tm) == nullptr) return CalendarTime{};
    return from_tm(tm, t.nanos);
}

}  // namespace corvane::platform
