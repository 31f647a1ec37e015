// The two callbacks at the ends of the event loop. setup_app, when the loop is ready: the phase
// cursor, the statistics connection, the ticker thread, the close handler of "main", and the end of
// the user's session turned into an exit request. flush_on_exit, on the exit event: the rows the
// ticker could not write yet and the phase still in progress, written as the last rows of the run.
#pragma once

#include "app/program_state.h"
#include "shell/app_handle.h"
#include "util/result.h"

namespace corvane {

// Main thread, once. Makes `program`'s cursor and statistics connection and starts the ticker on
// its timer and cursor. Always succeeds; a ticker thread that cannot be started is a fatal stop.
Status setup_app(ProgramState& program, const shell::AppHandle& app);

// Main thread, once, on the exit event. Holds the cursor's lock through the whole flush so that the
// ticker cannot move the cursor or hold another row meanwhile; opens a connection of its own and
// writes the held rows and the phase in progress (when it has lasted a second) in one transaction.
// Logs "wrote {n} held phase row(s)" and "flushed final phase ..." for what was written, and
// "exit flush: {n} phase row(s) not written — lost" when the rows could not be written (no data
// folder, a database that cannot be opened, a failed write), counting the held rows and the final
// phase. Writes nothing when set-up never ran.
void flush_on_exit(ProgramState& program, const shell::AppHandle& app);

}  // namespace corvane
