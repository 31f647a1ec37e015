// now_unix_secs: the core's one reading of the wall clock, in whole Unix seconds.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace corvane {

// Whole seconds since 1970-01-01 00:00:00 UTC of a clock reading, the fraction cut off; 0 for a
// reading before 1970.
int64_t unix_secs_of(platform::SystemTime t);

// The current wall clock by the rule of unix_secs_of.
int64_t now_unix_secs();

}  // namespace corvane
