// The end of the user's session as the program sees it: a request to terminate (Linux: SIGTERM,
// SIGINT, SIGHUP) or the loss of the connection to the display server. The program answers it like
// the quit command, so the phase in progress is recorded before the process ends.
#pragma once

#include <functional>
#include <string_view>

#include "util/result.h"

namespace corvane::platform {

// Starts watching, once per process (a second call fails). `on_end` runs once, on a watcher thread
// of its own, with a short reason ("SIGTERM", "display connection lost", ...). A second terminate
// request after the first ends the process the system's default way. Call it first thing at
// start-up: terminate requests count from then on; the display connection from the next call on.
Status watch_session_end(std::function<void(std::string_view reason)> on_end);

// Adds the loss of the window toolkit's display connection to the watch. Call it once the toolkit
// has opened its display and watch_session_end has started (before that it does nothing). Where
// the system has no such connection to lose (Windows), it does nothing.
void watch_display_connection();

}  // namespace corvane::platform
