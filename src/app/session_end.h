// The end of the user's session (a terminate signal at log-out, shutdown or a closed terminal, a lost
// display) as the program answers it. It is watched from the first step of start-up. Until set-up
// has run nothing is in progress, so the process ends at once with code 0; from set-up on it ends
// the program the way the quit command does, through an exit request with code 0, so that the exit
// flush records the phase in progress.
#pragma once

#include "shell/app_handle.h"

namespace corvane {

// Start-up's first step: terminate requests are caught from now on.
void watch_for_session_end();

// Set-up, main thread, once the toolkit runs: from now on the end of the session (the loss of the
// toolkit's display connection among them) asks `app`'s event loop to end.
void end_session_through(const shell::AppHandle& app);

}  // namespace corvane
