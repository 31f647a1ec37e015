// File identity on Linux: stat's device and inode numbers.
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/file_identity.h"

namespace corvane::platform {

Result<std::optional<FileIdentity>> file_identity(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        // A missing file, or a path that runs through a non-folder, gives an empty optional rather
        // than an error; only other stat failures become errors.
        if (err == ENOENT || err == ENOTDIR) return std::optional<FileIdentity>{};
        return make_error("cannot look at '" + path.filename().string() + "': " + std::generic_category().message(err));
    }
    // The device and inode pair come from stat, which follows symbolic links, so a link reports
    // the identity of its target.
    return std::optional<FileIdentity>(FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
}

}  // namespace corvane::platform
