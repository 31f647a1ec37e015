// The engine's environment settings and the arena limit; see engine_environment.h. Only what moved
// a figure is set (bench/web_engine_notes.md): without DMA-BUF and GL the UI process maps no EGL or
// llvmpipe, two arenas keep the UI process's ~30 threads from spreading its heap, and without the
// memory-pressure monitor neither the UI process (/proc/meminfo, every 5 s) nor the web process
// (/proc/self/smaps, every 30 s) polls; the web process then releases no caches when the system
// runs short of memory, which for the widget's ~30 MB of heap is no loss. The engine's own bound on
// a web process's size needs that monitor; the shell looks at the size itself instead
// (GtkShellBackend::check_web_process_size), for far less. Each variable set here is
// noted in the record of the program's own variables, so that the programs the opener starts for
// the user do not inherit the engine's settings.
#include "shell/gtk/engine_environment.h"

#include <glib.h>
#include <malloc.h>

#include "shell/own_environment.h"

namespace corvane::shell {

void apply_engine_environment() {
    static const struct {
        const char* name;
        const char* value;
    } kSettings[] = {
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
        {"GDK_GL", "disable"},
        {"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1"},
    };
    for (const auto& setting : kSettings) {
        // A value that is already there (the user's or a test's) wins and stays the user's own.
        // g_setenv fails only for a name holding '=', and a failure only leaves the engine's
        // default in place, with nothing set and nothing to note.
        if (g_getenv(setting.name) != nullptr) continue;
        if (g_setenv(setting.name, setting.value, TRUE)) note_own_environment_variable(setting.name);
    }
    // mallopt answers 0 when glibc refuses the value; the default arena count then stays.
    static_cast<void>(mallopt(M_ARENA_MAX, 2));
}

}  // namespace corvane::shell
