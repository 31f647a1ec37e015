// File identity on Windows: the volume serial number and the file index of an open handle. The
// handle asks for no access and shares everything, so it neither disturbs nor is refused by a
// program that holds the file open (SQLite does, without sharing deletion).
#include <windows.h>

#include "platform/file_identity.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {

Result<std::optional<FileIdentity>> file_identity(const std::filesystem::path& path) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too, so that it has an identity of its own
    // rather than an error.
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return std::optional<FileIdentity>{};
        return make_error("cannot look at '" + win32::to_utf8_lossy(path.filename().wstring()) +
                          "': " + win32::system_error_text(err));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL got = GetFileInformationByHandle(file, &info);
    const DWORD err = got ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    if (!got) {
        return make_error("cannot look at '" + win32::to_utf8_lossy(path.filename().wstring()) +
                          "': " + win32::system_error_text(err));
    }
    const uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return std::optional<FileIdentity>(FileIdentity{info.dwVolumeSerialNumber, index});
}

}  // namespace corvane::platform
