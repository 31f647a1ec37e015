// The no-replace rename on Linux: renameat2 with RENAME_NOREPLACE, which checks and renames in one
// step; a file system without it gets a check and a plain rename.
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <system_error>

#include "platform/rename_no_replace.h"

namespace corvane::platform {

namespace fs = std::filesystem;

Result<RenameOutcome> rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return RenameOutcome::renamed;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // The file system cannot rename without replacing: check first (a race here needs a second
        // writer in our own data folder within the same moment).
        std::error_code ec;
        if (fs::exists(fs::symlink_status(to, ec))) return RenameOutcome::name_taken;
        if (::rename(from.c_str(), to.c_str()) == 0) return RenameOutcome::renamed;
        err = errno;
    }
    if (err == EEXIST) return RenameOutcome::name_taken;
    return make_error(std::generic_category().message(err));
}

}  // namespace corvane::platform
