// The environment variables the program set in its own process for its own use (the web engine's
// settings), kept so that the programs it launches for the user (a browser, a mail client) start
// with the environment the user gave the program: a launcher removes exactly these names, and a
// variable that the user had set, which the program left alone, is not among them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell {

// Records that the program itself set `name` (one that was not set before). Any thread; recording a
// name twice keeps it once.
void note_own_environment_variable(std::string_view name);

// The names recorded so far, in the order they were first recorded. Any thread.
std::vector<std::string> own_environment_variables();

}  // namespace corvane::shell
