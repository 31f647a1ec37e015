// corvane_win_probe.exe: a small windowed program that carries the executable resources of the
// program (version block, icon group, manifest) and plays the part of a real launch in the
// single-instance tests. The real program needs a WebView2 window, which this machine cannot run.
//
//   corvane_win_probe.exe guard-primary ID OUT   take the guard for ID, report every relaunch to OUT
//                                                until one of them carries "--probe-stop"
//   corvane_win_probe.exe guard-second ID OUT ... take the guard for ID (normally relaying this
//                                                launch to the primary) and report the role to OUT
// OUT receives one line per fact ("role=primary", "relaunch", "cwd=...", "arg=...", "released").
// Exit codes: 0 done, 2 bad usage, 3 guard failure, 4 time limit reached.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/append_file.h"
#include "platform/relaunch_message.h"
#include "platform/single_instance.h"
#include "platform/windows/win32_text.h"

namespace {

using corvane::platform::SingleInstanceGuard;

constexpr UINT kTimeLimitMillis = 30'000;

const char* role_name(SingleInstanceGuard::Role role) {
    switch (role) {
        case SingleInstanceGuard::Role::Primary: return "primary";
        case SingleInstanceGuard::Role::Relayed: return "relayed";
        case SingleInstanceGuard::Role::Unreachable: return "unreachable";
    }
    return "?";
}

struct Report {
    corvane::platform::AppendFile file;
    void line(const std::string& text) const { corvane::platform::append_to_file(file, text + "\n"); }
};

// Facts about the relay window that only its own process can read (its class).
void describe_relay_class(const Report& out, const std::string& id) {
    const std::wstring cls = corvane::platform::win32::to_wide(id + "-sic").value();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(GetModuleHandleW(nullptr), cls.c_str(), &wc)) {
        out.line("class=missing");
        return;
    }
    out.line("class cbSize=" + std::to_string(wc.cbSize) + " style=" + std::to_string(wc.style) +
             " clsExtra=" + std::to_string(wc.cbClsExtra) + " wndExtra=" + std::to_string(wc.cbWndExtra) +
             " icon=" + std::to_string(wc.hIcon != nullptr) + " cursor=" + std::to_string(wc.hCursor != nullptr) +
             " brush=" + std::to_string(wc.hbrBackground != nullptr) + " menu=" + std::to_string(wc.lpszMenuName != nullptr) +
             " smallIcon=" + std::to_string(wc.hIconSm != nullptr) +
             " module=" + std::to_string(wc.hInstance == GetModuleHandleW(nullptr)));
}

int guard_primary(const std::string& id, const Report& out) {
    bool stop_requested = false;
    auto guard = corvane::platform::acquire_single_instance(
        id, corvane::platform::current_relaunch_payload(),
        [&](const std::vector<std::string>& args, const std::string& cwd) {
            out.line("relaunch");
            out.line("cwd=" + cwd);
            for (const std::string& arg : args) {
                out.line("arg=" + arg);
                if (arg == "--probe-stop") stop_requested = true;
            }
            out.line("end");
            if (stop_requested) PostQuitMessage(0);
        });
    if (!guard.ok()) {
        out.line("error=" + guard.error().message);
        return 3;
    }
    describe_relay_class(out, id);
    out.line(std::string("role=") + role_name(guard->role()));
    if (guard->role() != SingleInstanceGuard::Role::Primary) return 3;

    const UINT_PTR timer = SetTimer(nullptr, 0, kTimeLimitMillis, nullptr);
    int code = 0;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
            code = 4;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, timer);
    guard->release();
    out.line("released");
    return code;
}

int guard_second(const std::string& id, const Report& out) {
    auto guard = corvane::platform::acquire_single_instance(id, corvane::platform::current_relaunch_payload(),
                                                           [](const std::vector<std::string>&, const std::string&) {});
    if (!guard.ok()) {
        out.line("error=" + guard.error().message);
        return 3;
    }
    out.line(std::string("role=") + role_name(guard->role()));
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wargv == nullptr) return 2;
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(corvane::platform::win32::to_utf8_lossy(wargv[i]));
    LocalFree(wargv);
    if (args.size() < 4) return 2;
    auto file = corvane::platform::open_append_file(args[3]);
    if (!file.ok()) return 2;
    const Report out{std::move(*file)};
    if (args[1] == "guard-primary") return guard_primary(args[2], out);
    if (args[1] == "guard-second") return guard_second(args[2], out);
    return 2;
}
