// UTF-8/UTF-16 conversions through MultiByteToWideChar and WideCharToMultiByte with strict error
// flags, and error texts through FormatMessageW.
#include "platform/windows/win32_text.h"

#include <windows.h>

#include <climits>

namespace corvane::platform::win32 {

std::optional<std::wstring> to_wide(std::string_view text) {
    if (text.empty()) return std::wstring();
    if (text.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
    const int in_len = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), in_len, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring out(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), in_len, out.data(), n) != n) {
        return std::nullopt;
    }
    return out;
}

namespace {

std::optional<std::string> narrow(std::wstring_view text, DWORD flags) {
    if (text.empty()) return std::string();
    if (text.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
    const int in_len = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, flags, text.data(), in_len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string out(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, flags, text.data(), in_len, out.data(), n, nullptr, nullptr) != n) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<std::string> to_utf8(std::wstring_view text) { return narrow(text, WC_ERR_INVALID_CHARS); }

std::string to_utf8_lossy(std::wstring_view text) {
    // Without WC_ERR_INVALID_CHARS the system replaces unpaired surrogates with U+FFFD.
    return narrow(text, 0).value_or(std::string());
}

std::string system_error_text(uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer != nullptr) {
        std::wstring_view view(buffer, n);
        while (!view.empty() && (view.back() == L'\n' || view.back() == L'\r' || view.back() == L' ' ||
                                 view.back() == L'.')) {
            view.remove_suffix(1);
        }
        text = to_utf8_lossy(view);
    }
    if (buffer != nullptr) LocalFree(buffer);
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

}  // namespace corvane::platform::win32
