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
// start-up: terminate requests count from then on.
Status watch_session_end(std::function<void(std::string_view reason)> on_end);

// The window toolkit's layer calls this when its own connection to the display server is lost: the
// watch then ends the session with the reason "display connection lost" (unless it has a reason
// already). Safe inside an I/O error handler of the display library (it hands the reason over
// without locking or allocating). False when no watch has been started, so that nobody would act
// on the loss: the caller must then end the process itself.
bool report_display_lost();

}  // namespace corvane::platform
