// Append-only files on Linux: O_APPEND makes every write land at the current end of the file, also
// when another process appends at the same time. Other processes may open, rename or delete the
// file meanwhile (POSIX never locks a file against that). The path is used as given: /dev/stderr or a
// FIFO that someone reads are fine, and the open never waits for a reader.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/append_file.h"

namespace corvane::platform {

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

AppendFile::~AppendFile() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
}

Result<AppendFile> open_append_file(const std::string& path) {
    // O_NONBLOCK: a FIFO that nobody reads fails at once (ENXIO) instead of holding the start-up.
    // Once open, writes block as usual, so a slow reader never turns a line into EAGAIN.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return make_error(std::strerror(errno));
    AppendFile file(fd);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return make_error(std::strerror(errno));
    return file;
}

bool append_to_file(const AppendFile& file, std::string_view text) {
    if (!file.is_open()) return false;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(static_cast<int>(file.handle()), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace corvane::platform
