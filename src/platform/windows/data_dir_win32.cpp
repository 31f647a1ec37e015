// The application's data folder on Windows: the user's roaming application-data folder
// (SHGetKnownFolderPath with FOLDERID_RoamingAppData, no flags, no access token) joined with the
// application's identifier.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/data_dir.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {

Result<std::filesystem::path> app_data_dir(std::string_view identifier) {
    const std::optional<std::wstring> name = win32::to_wide(identifier);
    if (!name) return make_error("unknown path");
    PWSTR base = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &base);
    std::filesystem::path folder;
    const bool found = SUCCEEDED(hr) && base != nullptr && base[0] != L'\0';
    if (found) folder = std::filesystem::path(std::wstring(base)) / *name;
    CoTaskMemFree(base);  // also required after a failure; a null pointer is fine
    if (!found) return make_error("unknown path");
    return folder;
}

}  // namespace corvane::platform
