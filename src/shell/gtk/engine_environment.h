// The engine settings that exist only as environment variables (read by GTK and WebKitGTK, and
// inherited by WebKit's helper processes) and the allocator's arena limit, applied once before GTK
// starts.
#pragma once

namespace corvane::shell {

// Sets each engine variable that the environment does not set already (a value given by the user
// or a test wins), and limits the process's malloc arenas. Must run before gtk_init and before any
// web view or web context exists; calling it again changes nothing.
void apply_engine_environment();

}  // namespace corvane::shell
