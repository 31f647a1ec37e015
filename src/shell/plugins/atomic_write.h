// Replacing a file so that a crash or a full disk never leaves half of it: the new bytes go to a
// temporary file in the same folder, are flushed to the disk, and the temporary file is then renamed
// over the target in one step. Readers see either the old file or the new one, never a mix.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace corvane::shell {

// Writes `bytes` to `target` atomically, creating missing parent folders. On failure the target is
// unchanged, no temporary file is left behind, and the error names the file and the cause.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace corvane::shell
