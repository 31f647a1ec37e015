/* Preloaded into the program by end-to-end tests to make the web engine's web process crash at its
   start, as one does when the engine on disk was upgraded under a running program or when the
   out-of-memory killer picks the new process. LD_PRELOAD passes to every process the engine starts;
   in each of them this library's constructor runs before the process's own code. In a web process
   (an executable named WebKitWebProcess) it ends the process with SIGSEGV, without a core file,
   while the file named by CORVANE_WEB_CRASH_FLAG exists; every other process, and a web process
   started while the file is absent, runs normally. */
#define _GNU_SOURCE
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

/* True when this process runs the executable named `name`. */
static int runs_executable(const char* name) {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return 0;
    path[length] = '\0';
    const char* base = strrchr(path, '/');
    return strcmp(base != NULL ? base + 1 : path, name) == 0;
}

__attribute__((constructor)) static void crash_web_process_at_start(void) {
    const char* flag = getenv("CORVANE_WEB_CRASH_FLAG");
    if (flag == NULL || access(flag, F_OK) != 0 || !runs_executable("WebKitWebProcess")) return;
    const struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    raise(SIGSEGV);
}
