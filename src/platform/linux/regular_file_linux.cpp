// Regular files on Linux: O_NONBLOCK on the open keeps a FIFO without a writer (or a device) from
// stalling the thread, and fstat on the descriptor judges what was really opened, not what a
// separate lookup saw a moment before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/regular_file.h"

namespace corvane::platform {

namespace fs = std::filesystem;

namespace {

// The system's text for an errno value.
std::string sys_text(int err) { return std::generic_category().message(err); }

const char* kind_text(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

Error not_regular(const fs::path& path, mode_t mode) {
    return make_error("'" + path.filename().string() + "' is " + kind_text(mode) + ", not a regular file");
}

Error cannot(const fs::path& path, std::string_view what, int err) {
    return make_error("cannot " + std::string(what) + " '" + path.filename().string() + "': " + sys_text(err));
}

}  // namespace

Result<FileKind> check_regular_file(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only ENOENT counts as missing; any other stat failure (permission, ENOTDIR, a symlink
        // loop) comes back as unknown and not as an error.
        return errno == ENOENT ? FileKind::missing : FileKind::unknown;
    }
    if (!S_ISREG(st.st_mode)) return not_regular(path, st.st_mode);
    return FileKind::regular;
}

Result<std::optional<std::string>> read_regular_file(const fs::path& path) {
    // O_NOCTTY keeps a terminal from becoming the controlling terminal, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>{};
        // A folder is reported from the open error alone, without an fstat.
        if (errno == EISDIR) return not_regular(path, S_IFDIR);
        return cannot(path, "open", errno);
    }
    struct stat st {};
    // Holds the fstat failure or the wrong kind; the read loop is then skipped, but close below
    // still runs so the descriptor is released.
    std::optional<Error> refused;
    if (::fstat(fd, &st) != 0) {
        refused = cannot(path, "look at", errno);
    } else if (!S_ISREG(st.st_mode)) {
        refused = not_regular(path, st.st_mode);
    }
    std::string text;
    int err = 0;
    char buf[65536];
    while (!refused) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read of 0 is the end of the file; an interrupted read (EINTR) is tried again, and any
        // other error stops the loop.
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    // A close error is kept only when nothing earlier failed, so the first failure is the one
    // reported.
    if (::close(fd) != 0 && err == 0 && !refused) err = errno;
    if (refused) return *refused;
    if (err != 0) return cannot(path, "read", err);
    // A present but empty string is an empty file; the empty optional above means the file does
    // not exist.
    return std::optional<std::string>(std::move(text));
}

}  // namespace corvane::platform
