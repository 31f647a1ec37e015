// corvane_win_probe.exe: a small windowed program that carries the executable resources of the
// program (version block, icon group, manifest) and plays the part of a real launch in the
// single-instance tests. The real program needs a WebView2 window, which this machine cannot run.
//
//   corvane_win_probe.exe guard-primary ID OUT   take the guard for ID, report every relaunch to OUT
//                                                until one of them carries "--probe-stop"
//   corvane_win_probe.exe guard-second ID OUT ... take the guard for ID (normally relaying this
//                                                launch to the primary) and report the role to OUT
//   corvane_win_probe.exe args - OUT ...         report this process's arguments to OUT
//   corvane_win_probe.exe session-end - OUT      watch for the end of the session and report the
//                                                first request to OUT
// OUT receives one line per fact ("role=primary", "relaunch", "cwd=...", "arg=...", "released",
// "watching", "reason=...").
// Exit codes: 0 done, 2 bad usage, 3 guard failure, 4 time limit reached.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/append_file.h"
#include "platform/command_line.h"
#include "platform/relaunch_message.h"
#include "platform/session_end.h"
#include "platform/single_instance.h"
#include "platform/windows/win32_text.h"

namespace {

struct Report {
    corvane::platform::AppendFile file;
    void line(const std::string& text) const { corvane::platform::append_to_file(file, text + "\n"); }
};

using corvane::platform::InstanceRole;
using corvane::platform::RelaunchRequest;

constexpr UINT kTimeLimitMillis = 30'000;

const char* role_name(InstanceRole role) {
    switch (role) {
        case InstanceRole::Primary: return "primary";
        case InstanceRole::HandedOver: return "handed-over";
        case InstanceRole::Unrelayed: return "unrelayed";
    }
    return "?";
}

// The guard's task channel; the Win32 guard never needs it, so any use is reported.
corvane::platform::PostToMain unused_post(const Report* out) {
    return [out](std::function<void()>) {
        if (out != nullptr) out->line("post-to-main used");
        return false;
    };
}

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
    auto outcome = corvane::platform::acquire_single_instance(
        id, corvane::platform::read_this_launch(), unused_post(&out), [&](RelaunchRequest request) {
            out.line("relaunch");
            out.line("cwd=" + request.cwd);
            for (const std::string& arg : request.args) {
                out.line("arg=" + arg);
                if (arg == "--probe-stop") stop_requested = true;
            }
            out.line("end");
            if (stop_requested) PostQuitMessage(0);
        });
    if (!outcome.ok()) {
        out.line("error=" + outcome.error().message);
        return 3;
    }
    describe_relay_class(out, id);
    out.line(std::string("role=") + role_name(outcome->role));
    if (outcome->role != InstanceRole::Primary || !outcome->guard) return 3;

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
    outcome->guard.reset();
    out.line("released");
    return code;
}

int guard_second(const std::string& id, const Report& out) {
    auto outcome = corvane::platform::acquire_single_instance(id, corvane::platform::read_this_launch(),
                                                             unused_post(&out), [](RelaunchRequest) {});
    if (!outcome.ok()) {
        out.line("error=" + outcome.error().message);
        return 3;
    }
    out.line(std::string("role=") + role_name(outcome->role));
    if (outcome->guard) out.line("guard");
    return 0;
}

int report_arguments(const Report& out) {
    auto args = corvane::platform::process_arguments();
    if (!args.ok()) {
        out.line("error=" + args.error().message);
        return 3;
    }
    for (const std::string& arg : *args) out.line("arg=" + arg);
    return 0;
}

// Reports the first session-end request and ends; the test sends the requests to the watcher
// window of this process.
int session_end(const Report& out) {
    const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ended == nullptr) return 3;
    auto watching = corvane::platform::watch_session_end([&out, ended](std::string_view reason) {
        out.line("reason=" + std::string(reason));
        SetEvent(ended);
    });
    if (!watching.ok()) {
        out.line("error=" + watching.error().message);
        return 3;
    }
    if (!corvane::platform::watch_session_end([](std::string_view) {}).ok()) out.line("second call refused");
    out.line("watching");
    if (WaitForSingleObject(ended, kTimeLimitMillis) != WAIT_OBJECT_0) return 4;
    // A later request must not reach the callback again; the test sends one before this line.
    Sleep(300);
    out.line("done");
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
    if (args[1] == "args") return report_arguments(out);
    if (args[1] == "session-end") return session_end(out);
    return 2;
}
