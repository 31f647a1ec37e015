// The no-replace rename on Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING, which refuses a
// name that is taken. Windows refuses, too, to rename a file that another handle holds open without
// sharing deletion (SQLite's own handles do that): an error here.
#include <windows.h>

#include "platform/rename_no_replace.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {

Result<RenameOutcome> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return RenameOutcome::renamed;
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return RenameOutcome::name_taken;
    return make_error(win32::system_error_text(err));
}

}  // namespace corvane::platform
