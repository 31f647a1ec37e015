// Text conversions at the Win32 boundary: the program speaks UTF-8, the wide Win32 functions speak
// UTF-16. Also the system's own description of an error code, for error results and log lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform::win32 {

// UTF-8 to UTF-16; nothing when `text` is not valid UTF-8.
std::optional<std::wstring> to_wide(std::string_view text);

// UTF-16 to UTF-8; nothing when `text` holds an unpaired surrogate.
std::optional<std::string> to_utf8(std::wstring_view text);

// UTF-16 to UTF-8 with every unpaired surrogate replaced by U+FFFD; for texts that must not be lost.
std::string to_utf8_lossy(std::wstring_view text);

// The system's text for an error code (GetLastError or a registry status), without the trailing
// line break; "error {code}" when the system has no text for it.
std::string system_error_text(uint32_t code);

}  // namespace corvane::platform::win32
