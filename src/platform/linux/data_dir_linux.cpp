// The application's data folder on Linux, by the XDG base-directory rules: $XDG_DATA_HOME when it is
// an absolute path, else $HOME/.local/share; the application's identifier names its own folder there.
#include <cstdlib>

#include "platform/data_dir.h"

namespace corvane::platform {

Result<std::filesystem::path> app_data_dir(std::string_view identifier) {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return make_error("unknown path");
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / std::string(identifier);
}

}  // namespace corvane::platform
