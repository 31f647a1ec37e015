// The command line on Windows: the process's UTF-16 command line (GetCommandLineW) split by the
// system's own rules (CommandLineToArgvW), each argument converted to UTF-8.
#include <windows.h>

#include "platform/command_line.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {

Result<std::vector<std::string>> process_arguments() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return make_error(win32::system_error_text(GetLastError()));
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc));
    // An unpaired surrogate (the system does not forbid one) becomes U+FFFD rather than losing the
    // argument.
    for (int i = 0; i < argc; ++i) args.push_back(win32::to_utf8_lossy(argv[i]));
    LocalFree(argv);
    return args;
}

}  // namespace corvane::platform
