// Renaming a file within its folder without ever replacing one: the files set aside as damaged
// (the settings file, the database) must neither overwrite an earlier copy nor be overwritten.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace corvane::platform {

enum class RenameOutcome { renamed, name_taken };

// Renames `from` to `to` unless something already has the name `to` (name_taken, nothing
// changed). Any other failure (`from` missing, no permission, the file held open where the system
// forbids renaming it) is an error with the system's text.
Result<RenameOutcome> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace corvane::platform
