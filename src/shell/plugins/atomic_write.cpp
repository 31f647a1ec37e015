// write_file_atomically on POSIX: O_EXCL temporary file next to the target, full write, fsync,
// rename, then fsync of the folder so that the rename itself survives a power cut.
#include "shell/plugins/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace corvane::shell {

namespace {

std::string errno_text(int err) { return std::generic_category().message(err); }

Error failure(const std::filesystem::path& target, std::string_view what, int err) {
    return make_error("failed to write '" + target.filename().string() + "': " + std::string(what) + ": " +
                      errno_text(err));
}

// Writes all of `bytes`, resuming after partial writes and interrupted calls.
int write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path folder = target.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return failure(target, "cannot create its folder", ec.value());

    // A name unique within this process (counter) and across processes (pid), so concurrent saves
    // never share a temporary file; O_EXCL makes a collision with a stray file an error, not a write
    // through somebody else's file or link.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path temp =
        folder / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                  std::to_string(counter.fetch_add(1)));

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return failure(target, "cannot create a temporary file", errno);

    int err = write_all(fd, bytes);
    std::string_view step = "cannot write";
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
        step = "cannot flush to disk";
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
        step = "cannot close";
    }
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        step = "cannot replace the file";
    }
    if (err != 0) {
        ::unlink(temp.c_str());  // best effort: the error reported is the first one
        return failure(target, step, err);
    }

    // Make the rename durable. The new content is complete either way, so a folder that cannot be
    // flushed (some file systems refuse fsync on folders) is not a failure of the save.
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        (void)::fsync(dir_fd);
        (void)::close(dir_fd);
    }
    return Ok{};
}

}  // namespace corvane::shell
