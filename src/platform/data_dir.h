// The application's data folder: the per-user folder that holds "corvane.db" and "settings.json".
// Linux: $XDG_DATA_HOME/<identifier>, XDG_DATA_HOME defaulting to $HOME/.local/share (a relative
// XDG_DATA_HOME is ignored, as the XDG rules say). Windows: the roaming application-data folder
// joined with <identifier>.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace corvane::platform {

// The folder for `identifier`, not created here. Fails with the text "unknown path" when no base
// folder can be found.
Result<std::filesystem::path> app_data_dir(std::string_view identifier);

}  // namespace corvane::platform
