// The autostart entry on Windows, two values under HKEY_CURRENT_USER:
// - the Run value: REG_SZ, the quoted full path of the executable, one blank and the launch
//   arguments joined by blanks, the terminating NUL counted in the data size;
// - the StartupApproved value (Explorer's on/off switch in the start-up settings): REG_BINARY,
//   twelve bytes, 0x02 and eleven zeros ("on"). It is written only when its key already opens for
//   writing, and never deleted: disabling removes the Run value alone.
// The entry reads as on when the Run value holds text and the last eight bytes of StartupApproved
// (when there are eight) are all zero.
#include <windows.h>

#include "platform/autostart.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {

namespace {

constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kApprovedKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Closes a registry key when it goes out of scope.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

Error registry_error(const char* what, LSTATUS status) {
    return make_error(std::string(what) + ": " + win32::system_error_text(static_cast<uint32_t>(status)));
}

std::optional<std::wstring> value_name(std::string_view name) {
    std::optional<std::wstring> wide = win32::to_wide(name);
    if (wide && wide->empty()) return std::nullopt;
    return wide;
}

}  // namespace

Status autostart_enable(std::string_view name, const std::string& exe_path, const std::vector<std::string>& args) {
    const std::optional<std::wstring> value = value_name(name);
    if (!value) return make_error("autostart: the entry name is not valid text");
    std::string command = "\"" + exe_path + "\"";
    for (const std::string& arg : args) command += " " + arg;
    const std::optional<std::wstring> data = win32::to_wide(command);
    if (!data) return make_error("autostart: the executable path is not valid UTF-8");

    Key run;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, run.out(), nullptr);
    if (status != ERROR_SUCCESS) return registry_error("autostart: cannot open the Run key for writing", status);
    const DWORD bytes = static_cast<DWORD>((data->size() + 1) * sizeof(wchar_t));  // NUL included
    status = RegSetValueExW(run.get(), value->c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data->c_str()), bytes);
    if (status != ERROR_SUCCESS) return registry_error("autostart: cannot write the Run value", status);

    Key approved;
    status = RegOpenKeyExW(HKEY_CURRENT_USER, kApprovedKey, 0, KEY_SET_VALUE, approved.out());
    if (status != ERROR_SUCCESS) return Ok{};  // no such key (or not writable): the Run value is enough
    static constexpr BYTE kApprovedOn[12] = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    status = RegSetValueExW(approved.get(), value->c_str(), 0, REG_BINARY, kApprovedOn, sizeof kApprovedOn);
    if (status != ERROR_SUCCESS) return registry_error("autostart: cannot write the StartupApproved value", status);
    return Ok{};
}

Status autostart_disable(std::string_view name) {
    const std::optional<std::wstring> value = value_name(name);
    if (!value) return make_error("autostart: the entry name is not valid text");
    Key run;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, run.out());
    if (status != ERROR_SUCCESS) return registry_error("autostart: cannot open the Run key for writing", status);
    status = RegDeleteValueW(run.get(), value->c_str());
    if (status != ERROR_SUCCESS) return registry_error("autostart: cannot delete the Run value", status);
    return Ok{};
}

Result<bool> autostart_is_enabled(std::string_view name) {
    const std::optional<std::wstring> value = value_name(name);
    if (!value) return make_error("autostart: the entry name is not valid text");
    Key run;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, run.out());
    if (status != ERROR_SUCCESS) return registry_error("autostart: cannot open the Run key for reading", status);
    DWORD type = 0;
    status = RegQueryValueExW(run.get(), value->c_str(), nullptr, &type, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return false;  // missing or unreadable
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return false;

    Key approved;
    status = RegOpenKeyExW(HKEY_CURRENT_USER, kApprovedKey, 0, KEY_QUERY_VALUE, approved.out());
    if (status != ERROR_SUCCESS) return true;
    DWORD size = 0;
    status = RegQueryValueExW(approved.get(), value->c_str(), nullptr, nullptr, nullptr, &size);
    if (status != ERROR_SUCCESS || size < 8) return true;
    std::string bytes(size, '\0');
    status = RegQueryValueExW(approved.get(), value->c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()), &size);
    if (status != ERROR_SUCCESS || size < 8) return true;
    for (DWORD i = size - 8; i < size; ++i) {
        if (bytes[i] != '\0') return false;  // switched off in the start-up settings
    }
    return true;
}

}  // namespace corvane::platform
