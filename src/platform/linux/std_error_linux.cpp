// Standard error on Linux: one write(2) loop per text under a process-wide lock, so that lines of
// the main thread and the ticker never interleave; and the three standard descriptors held open.
#include <fcntl.h>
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

void keep_standard_streams_open() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one: the descriptors below it are open by now.
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0) return;  // no null device: nothing better to put there
        if (null_fd != fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
}

}  // namespace corvane::platform
