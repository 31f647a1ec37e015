// The environment report on Windows. The version comes from RtlGetVersion (ntdll), which reports
// the real version; GetVersionEx is subject to the compatibility shims and lies to programs without
// a matching manifest entry. The edition is the product name that Windows keeps in the registry.
#include <windows.h>

#include <cstring>

#include "platform/os_info.h"
#include "platform/windows/win32_text.h"
#include "util/build_info.h"

namespace corvane::platform {

namespace {

// RTL_OSVERSIONINFOW as ntdll fills it.
struct OsVersionInfo {
    ULONG size;
    ULONG major;
    ULONG minor;
    ULONG build;
    ULONG platform;
    WCHAR service_pack[128];
};
using RtlGetVersionFn = LONG(WINAPI*)(OsVersionInfo*);

std::optional<OsVersionInfo> real_version() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return std::nullopt;
    const FARPROC proc = GetProcAddress(ntdll, "RtlGetVersion");
    if (proc == nullptr) return std::nullopt;
    RtlGetVersionFn fn;
    static_assert(sizeof fn == sizeof proc);
    std::memcpy(&fn, &proc, sizeof fn);
    OsVersionInfo info{};
    info.size = sizeof info;
    if (fn(&info) != 0) return std::nullopt;  // STATUS_SUCCESS is 0
    return info;
}

// The installed edition's name, e.g. "Windows 10 Pro"; nothing when the registry has none.
std::optional<std::string> edition_name(const std::optional<OsVersionInfo>& version) {
    wchar_t buffer[256];
    DWORD size = sizeof buffer;
    const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                        L"ProductName", RRF_RT_REG_SZ, nullptr, buffer, &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    std::optional<std::string> name = win32::to_utf8(buffer);
    if (!name || name->empty()) return std::nullopt;
    // Windows 11 still calls itself "Windows 10 ..." there; build 22000 is the first of Windows 11.
    if (version && version->major == 10 && version->build >= 22000 && name->rfind("Windows 10", 0) == 0) {
        name->replace(0, 10, "Windows 11");
    }
    return name;
}

const char* bitness() {
    if (sizeof(void*) == 8) return "64-bit";
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64)) return "unknown bitness";
    return wow64 ? "64-bit" : "32-bit";
}

std::string env_or_unset(const wchar_t* name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return "<unset>";
    std::wstring buffer(needed, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, buffer.data(), needed);
    if (n >= needed) return "<unset>";  // changed in between; treat as unreadable
    return win32::to_utf8(std::wstring_view(buffer.data(), n)).value_or("<unset>");
}

}  // namespace

std::vector<std::string> environment_report_lines(bool autostarted) {
    std::vector<std::string> lines;
    lines.push_back("environment: corvane v" + std::string(PROGRAM_VERSION) +
                    " | os=windows arch=x86_64 | autostarted=" + (autostarted ? "true" : "false"));

    const std::optional<OsVersionInfo> version = real_version();
    const std::string version_text = version ? std::to_string(version->major) + "." + std::to_string(version->minor) +
                                                   "." + std::to_string(version->build)
                                             : "Unknown";
    lines.push_back("environment: os-detail=" + version_text + " (type=Windows, edition=" +
                    edition_name(version).value_or("<unknown>") + ", bitness=" + bitness() + ")");

    lines.push_back("environment: windows-session=" + env_or_unset(L"SESSIONNAME") +
                    " processors=" + env_or_unset(L"NUMBER_OF_PROCESSORS") +
                    " proc-arch=" + env_or_unset(L"PROCESSOR_ARCHITECTURE"));
    return lines;
}

}  // namespace corvane::platform
