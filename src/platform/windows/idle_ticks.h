// The arithmetic of the Windows idle-time query, apart from the system calls so that the wrap of
// the 32-bit tick counter can be tested with chosen readings.
#pragma once

#include <cstdint>

namespace corvane::platform::win32 {

// Milliseconds between the tick count of the last input and the current tick count, both from the
// 32-bit system tick counter (GetTickCount), which wraps about every 49.7 days. The difference is
// taken modulo 2^32, so a wrap between the two readings still gives the right value.
constexpr uint32_t idle_millis_between(uint32_t last_input, uint32_t now) {
    return static_cast<uint32_t>(now - last_input);
}

}  // namespace corvane::platform::win32
