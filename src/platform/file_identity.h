// Which file a path names right now: the volume and the file's number on it (Linux: the device and
// the inode; Windows: the volume serial number and the file index). Two readings are equal exactly
// when they name one file, so a file kept open can be compared with what its path names today and
// a file removed, renamed away or replaced under it is noticed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "util/result.h"

namespace corvane::platform {

struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` (a symbolic link is followed); nullopt when nothing is there
// (the path or a folder on it missing). Anything else that keeps the file from being looked at (no
// permission, a name the system refuses) is an error with the system's text.
Result<std::optional<FileIdentity>> file_identity(const std::filesystem::path& path);

}  // namespace corvane::platform
