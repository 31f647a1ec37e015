// The wall clock in whole Unix seconds, as the database rows and the snooze end use it.
#include "timer/clock.h"

namespace corvane {

int64_t unix_secs_of(platform::SystemTime t) { return t.unix_secs < 0 ? 0 : t.unix_secs; }

int64_t now_unix_secs() { return unix_secs_of(platform::system_time_now()); }

}  // namespace corvane
