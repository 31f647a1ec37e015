// Append-only files on Windows: CreateFileW with FILE_APPEND_DATA as the only access right, so that
// every write lands at the current end of the file, also when another process appends at the same
// time; OPEN_ALWAYS creates a missing file and never truncates; the share mode lets others read,
// write, rename and delete the file while it is open.
#include <windows.h>

#include "platform/append_file.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {

namespace {

HANDLE as_handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) CloseHandle(as_handle(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

AppendFile::~AppendFile() {
    if (handle_ != -1) CloseHandle(as_handle(handle_));
}

Result<AppendFile> open_append_file(const std::string& path) {
    const std::optional<std::wstring> wide = win32::to_wide(path);
    if (!wide) return make_error("the path is not valid UTF-8");
    const HANDLE h = CreateFileW(wide->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return make_error(win32::system_error_text(GetLastError()));
    return AppendFile(reinterpret_cast<intptr_t>(h));
}

bool append_to_file(const AppendFile& file, std::string_view text) {
    if (!file.is_open()) return false;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const DWORD chunk = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(as_handle(file.handle()), p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        left -= written;
    }
    return true;
}

}  // namespace corvane::platform
