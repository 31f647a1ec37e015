// Files read from the user's own folders (the settings file, the database, the autostart entry),
// where anything with access to the folder may have put something else under the expected name: a
// FIFO, a device, a folder, a link to nothing. Such a file is opened without blocking and refused
// with an error that names its kind, so a file of the wrong kind can neither stall the program nor
// be mistaken for data. A link to a regular file is the user's own choice and is followed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "util/result.h"

namespace corvane::platform {

// What lies at a path, as far as the program's files care: nothing, a regular file, or nothing that
// could be looked at (a folder of the path missing or not a folder, no permission), which the
// caller's own open then reports in its words.
enum class FileKind { missing, regular, unknown };

// Looks at `path` (following symbolic links) without opening anything that could block. A file of
// another kind is an error "'{file name}' is {kind}, not a regular file" (e.g. "a FIFO", "a folder").
Result<FileKind> check_regular_file(const std::filesystem::path& path);

// Reads the whole regular file at `path` (following symbolic links): nullopt when it is missing.
// The file is opened without blocking and checked on the open descriptor, so a FIFO or device put
// in its place is refused with check_regular_file's error rather than waited on.
Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& path);

// The file that `name` (relative, one or more components) names inside `folder`. The folder and
// the folders of `name` are resolved through their symbolic links as far as they exist, and must
// stay inside the resolved folder: nullopt when they lead out of it (or when `name` names the
// folder itself). The file itself belongs to the user, who may keep it elsewhere: when it is a
// symbolic link (or a chain of them), the result is the file the links end at, wherever that is.
// An error "'{name}' is a link to a missing file" for a link that leads nowhere, and one with the
// system's text when a path cannot be resolved at all (a loop of links). What the result is (a
// regular file or not) is for the caller to check: nothing is opened here.
Result<std::optional<std::filesystem::path>> resolve_inside_folder(const std::filesystem::path& folder,
                                                                   const std::filesystem::path& name);

}  // namespace corvane::platform
