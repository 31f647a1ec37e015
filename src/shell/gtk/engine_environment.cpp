// The engine's environment settings and the arena limit; see engine_environment.h. Each one was
// measured with bench/footprint.sh-like runs (Xvfb, the widget shown, whole process tree); only
// what moved a figure is set:
//   WEBKIT_DISABLE_DMABUF_RENDERER=1  the UI process draws without DMA-BUF and EGL: -2.4 MB PSS
//   GDK_GL=disable                    GDK opens no GL context (no llvmpipe in the UI process):
//                                     -1.3 MB alone, -0.3 MB on top of the line above
//   WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR=1
//                                     no memory-pressure polling: the UI process no longer reads
//                                     /proc/meminfo a byte per system call every 5 s, and the web
//                                     process no longer reads /proc/self/smaps (1,200 mappings)
//                                     every 30 s; -0.08 % of a core shown and hidden. The web
//                                     process then releases no caches when the system runs short
//                                     of memory; the widget's page keeps ~30 MB of heap.
//   M_ARENA_MAX 2                     fewer malloc arenas for the UI process's ~30 threads: -0.3 MB
// Measured without gain, so not set: MALLOC_ARENA_MAX for the helper processes (they allocate
// through the engine's own allocator). Measured with gain but not set: Malloc=1 (the engine's
// allocator replaced by the system's: -0.2 % of a core, -3 MB) turns off the engine's heap
// hardening in the process that also runs the update check's remote frame.
#include "shell/gtk/engine_environment.h"

#include <glib.h>
#include <malloc.h>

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
        // FALSE keeps an existing value. g_setenv fails only for a name holding '=', and a failure
        // would only leave the engine's default in place, so its result needs no handling.
        static_cast<void>(g_setenv(setting.name, setting.value, FALSE));
    }
    // mallopt answers 0 when glibc refuses the value; the default arena count then stays.
    static_cast<void>(mallopt(M_ARENA_MAX, 2));
}

}  // namespace corvane::shell
