// The single-instance guard on Windows. The lock is a named mutex "<identifier>-sim" in the log-on
// session's own namespace (no "Global\" or "Local\" prefix); the relay point is a hidden window of
// class "<identifier>-sic" titled "<identifier>-siw" that FindWindowW finds on the same desktop. A
// later launch sends its relaunch payload to that window as WM_COPYDATA with dwData 1542 through
// SendMessageW, which waits until the running instance has handled it.
//
// The relay window belongs to the thread that acquires the guard (the main thread, which runs the
// event loop), so its procedure, and with it the relaunch callback, already runs on the main thread
// while the later launch waits in SendMessageW. The callback is therefore called directly from the
// window procedure; the main-thread task channel is not needed here. For the same reason the guard
// must be destroyed on that thread.
#include <windows.h>

#include <exception>
#include <utility>

#include "platform/command_line.h"
#include "platform/fatal_stop.h"
#include "platform/relaunch_message.h"
#include "platform/single_instance.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {

namespace {

constexpr DWORD kRelayExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
constexpr LONG_PTR kRelayStyle = WS_POPUP | WS_VISIBLE;

// What the relay window owns from WM_CREATE to WM_DESTROY.
struct RelayContext {
    RelaunchCallback on_relaunch;
    bool* adopted = nullptr;  // set once the window has taken ownership (WM_CREATE)
};

LRESULT CALLBACK relay_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            auto* context = static_cast<RelayContext*>(create->lpCreateParams);
            if (context != nullptr && context->adopted != nullptr) {
                *context->adopted = true;
                context->adopted = nullptr;
            }
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(context));
            return 0;
        }
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            if (data == nullptr || data->dwData != RELAUNCH_COPYDATA_ID) return 1;
            // The payload ends at its first NUL; the read never goes past cbData, the length the
            // system copied, whatever the sender put into the bytes.
            std::string_view bytes;
            if (data->lpData != nullptr) bytes = std::string_view(static_cast<const char*>(data->lpData), data->cbData);
            RelaunchRequest request = decode_relaunch_payload(bytes);
            auto* context = reinterpret_cast<RelayContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            if (context != nullptr && context->on_relaunch) {
                try {
                    context->on_relaunch(std::move(request));
                } catch (const std::exception& e) {
                    // An exception must not unwind through the system's message dispatch.
                    fatal_stop(std::string("single instance: relaunch callback failed: ") + e.what());
                } catch (...) {
                    fatal_stop("single instance: relaunch callback failed");
                }
            }
            return 1;
        }
        case WM_DESTROY: {
            auto* context = reinterpret_cast<RelayContext*>(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0));
            delete context;
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

Error system_error(const char* what, DWORD code) {
    return make_error(std::string(what) + ": " + win32::system_error_text(code));
}

// The running instance's lock and relay window. Destroying it (on the thread that acquired it)
// destroys the window, whose WM_DESTROY releases the relay context and so the callback, unregisters
// the class, and releases and closes the lock.
class Win32InstanceGuard final : public InstanceGuard {
public:
    explicit Win32InstanceGuard(HANDLE lock) : lock_(lock) {}
    Win32InstanceGuard(const Win32InstanceGuard&) = delete;
    Win32InstanceGuard& operator=(const Win32InstanceGuard&) = delete;
    ~Win32InstanceGuard() override {
        if (window_ != nullptr) DestroyWindow(window_);
        if (!class_name_.empty()) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
        if (lock_ != nullptr) {
            ReleaseMutex(lock_);
            CloseHandle(lock_);
        }
    }

    void set_class(std::wstring name) { class_name_ = std::move(name); }
    void set_window(HWND window) { window_ = window; }

private:
    HANDLE lock_ = nullptr;
    std::wstring class_name_;
    HWND window_ = nullptr;
};

}  // namespace

Result<InstanceOutcome> acquire_single_instance(std::string_view identifier, const RelaunchRequest& this_launch,
                                                PostToMain /*post_to_main: the relay already runs on the main thread*/,
                                                RelaunchCallback on_relaunch) {
    const std::optional<std::wstring> stem = win32::to_wide(identifier);
    if (!stem || stem->empty()) return make_error("single instance: the identifier is not valid UTF-8 text");
    const std::wstring lock_name = *stem + L"-sim";
    const std::wstring class_name = *stem + L"-sic";
    const std::wstring window_title = *stem + L"-siw";

    const HANDLE lock = CreateMutexW(nullptr, TRUE, lock_name.c_str());
    const DWORD create_error = GetLastError();
    if (lock == nullptr) return system_error("single instance: cannot create the instance lock", create_error);

    if (create_error == ERROR_ALREADY_EXISTS) {
        InstanceOutcome outcome;
        const HWND relay = FindWindowW(class_name.c_str(), window_title.c_str());
        if (relay != nullptr) {
            const std::string payload = encode_relaunch_payload(this_launch.cwd, this_launch.args);
            COPYDATASTRUCT data{};
            data.dwData = RELAUNCH_COPYDATA_ID;
            data.cbData = static_cast<DWORD>(payload.size());
            data.lpData = const_cast<char*>(payload.data());
            // The answer is not examined: once the relay window was found, this launch is done.
            SendMessageW(relay, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
            CloseHandle(lock);
            outcome.role = InstanceRole::HandedOver;
        } else {
            // A full instance that later launches cannot reach. Its lock handle stays open, unused,
            // for the life of the process (the system closes it at exit); the callback is dropped.
            outcome.role = InstanceRole::Unrelayed;
        }
        return outcome;
    }

    auto guard = std::make_unique<Win32InstanceGuard>(lock);
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.style = 0;
    wc.lpfnWndProc = relay_window_proc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = module;
    wc.lpszClassName = class_name.c_str();
    if (RegisterClassExW(&wc) == 0) {
        return system_error("single instance: cannot register the relay window class", GetLastError());
    }
    guard->set_class(class_name);

    bool adopted = false;
    auto* context = new RelayContext{std::move(on_relaunch), &adopted};
    const HWND window = CreateWindowExW(kRelayExStyle, class_name.c_str(), window_title.c_str(), 0, 0, 0, 0, 0, nullptr,
                                        nullptr, module, context);
    if (window == nullptr) {
        const DWORD error = GetLastError();
        if (!adopted) delete context;
        return system_error("single instance: cannot create the relay window", error);
    }
    guard->set_window(window);
    SetLastError(0);
    if (SetWindowLongPtrW(window, GWL_STYLE, kRelayStyle) == 0 && GetLastError() != 0) {
        return system_error("single instance: cannot set the relay window style", GetLastError());
    }
    InstanceOutcome outcome;
    outcome.role = InstanceRole::Primary;
    outcome.guard = std::move(guard);
    return outcome;
}

RelaunchRequest read_this_launch() {
    RelaunchRequest launch;
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed > 0) {
        std::wstring buffer(needed, L'\0');
        const DWORD n = GetCurrentDirectoryW(needed, buffer.data());
        if (n > 0 && n < needed) launch.cwd = win32::to_utf8(std::wstring_view(buffer.data(), n)).value_or(std::string());
    }
    if (auto args = process_arguments()) launch.args = std::move(*args);
    return launch;
}

}  // namespace corvane::platform
