// The program's command handler: the twelve page commands that are not plug-in commands. The shell
// calls it on the main thread for every such call; it runs the command inline and replies once.
#pragma once

#include "app/program_state.h"
#include "shell/page_command.h"

namespace corvane::commands {

// True when the name is one of the twelve (matched whole, byte for byte): the argument has been
// decoded, the command has run and exactly one reply has been sent, after every lock it took was
// released. A refused argument is the reply and nothing else runs. False when the name is none of
// them: nothing ran and nothing was replied (the shell answers "Command {name} not found").
// The commands work on the records of `program`. A broken AppState lock throws BrokenLock (a fatal
// stop, no reply).
bool handle_invoke(ProgramState& program, shell::PageCommand& command);

}  // namespace corvane::commands
