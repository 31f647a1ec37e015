// Wall clock and local time on Windows: the precise system clock (GetSystemTimePreciseAsFileTime,
// 100-nanosecond ticks since 1601-01-01 UTC) and the system's own time-zone settings
// (SystemTimeToTzSpecificLocalTime with the current zone).
#include <windows.h>

#include "platform/clock.h"

namespace corvane::platform {

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116'444'736'000'000'000;

// Ticks since 1601 of a reading; negative when the reading lies before 1601.
int64_t ticks_of(SystemTime t) {
    return (t.unix_secs * kTicksPerSecond) + kUnixEpochTicks + static_cast<int64_t>(t.nanos / 100);
}

CalendarTime from_systemtime(const SYSTEMTIME& st, uint32_t nanos) {
    CalendarTime c;
    c.year = st.wYear;
    c.month = st.wMonth;
    c.day = st.wDay;
    c.hour = st.wHour;
    c.minute = st.wMinute;
    c.second = st.wSecond;
    c.millis = static_cast<int>(nanos / 1'000'000);  // cut, not rounded
    return c;
}

std::optional<SYSTEMTIME> utc_systemtime(SystemTime t) {
    const int64_t ticks = ticks_of(t);
    if (ticks < 0) return std::nullopt;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&ft, &st)) return std::nullopt;
    return st;
}

}  // namespace

SystemTime system_time_now() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    const int64_t since_1970 = ticks - kUnixEpochTicks;
    // Floor division, so that the nanoseconds always count forward from unix_secs.
    int64_t secs = since_1970 / kTicksPerSecond;
    int64_t rest = since_1970 % kTicksPerSecond;
    if (rest < 0) {
        rest += kTicksPerSecond;
        secs -= 1;
    }
    return SystemTime{secs, static_cast<uint32_t>(rest * 100)};
}

std::optional<CalendarTime> to_local_time(SystemTime t) {
    const std::optional<SYSTEMTIME> utc = utc_systemtime(t);
    if (!utc) return std::nullopt;
    SYSTEMTIME local;
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &*utc, &local)) return std::nullopt;
    return from_systemtime(local, t.nanos);
}

CalendarTime to_utc_time(SystemTime t) {
    const std::optional<SYSTEMTIME> utc = utc_systemtime(t);
    if (!utc) return CalendarTime{};
    return from_systemtime(*utc, t.nanos);
}

}  // namespace corvane::platform
