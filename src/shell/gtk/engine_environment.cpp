// The engine's environment settings and the arena limit; see engine_environment.h. Only what moved
// a figure is set (bench/web_engine_notes.md): without DMA-BUF and GL the UI process maps no EGL or
// llvmpipe, two arenas keep the UI process's ~30 threads from spreading its heap, and without the
// memory-pressure monitor neither the UI process (/proc/meminfo, every 5 s) nor the web process
// (/proc/self/smaps, every 30 s) polls; the web process then releases no caches when the system
// runs short of memory, which for the widget's ~30 MB of heap is no loss.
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
