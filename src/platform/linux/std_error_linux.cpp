// Standard error on Linux: one write(2) loop per text under a process-wide lock, so that lines of
// the main thread and the ticker never interleave.
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/std_error.h"

namespace corvane::platform {

void write_std_error(std::string_view text) {
    static std::mutex stream_lock;
    std::lock_guard<std::mutex> hold(stream_lock);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // closed or failing stream: the line is dropped
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace corvane::platform
