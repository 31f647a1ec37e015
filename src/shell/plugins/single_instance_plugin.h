// The single-instance plug-in of the window shell: the first plug-in that start-up adds. While the
// shell is built it takes the session's instance lock; a later launch of the same session hands its
// working directory and arguments to the running instance and ends right there with exit code 0,
// before any window, database connection or ticker exists. The running instance receives each
// later launch on its main thread through `on_second_instance`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace corvane::shell {

// Called on the main thread of the running instance, once for each later launch, with that launch's
// arguments (program path first) and working directory. The later launch waits until it returns.
using SecondInstanceCallback =
    std::function<void(const AppHandle&, std::vector<std::string> args, std::string cwd)>;

// The plug-in "single-instance". Its set-up fails the shell build when the lock or the relay
// endpoint cannot be made; it offers no page commands; its exit work releases the lock and endpoint.
Plugin make_single_instance_plugin(SecondInstanceCallback on_second_instance);

}  // namespace corvane::shell
