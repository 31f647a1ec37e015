// The single-instance guard on Windows. The lock is a named mutex "<identifier>-sim" in the log-on
// session's own namespace (no "Global\" or "Local\" prefix); the relay point is a hidden window of
// class "<identifier>-sic" titled "<identifier>-siw" that FindWindowW finds on the same desktop. A
// later launch sends its relaunch payload to that window as WM_COPYDATA with dwData 1542 through
// SendMessageW, which waits until the running instance has handled it.
#include <windows.h>

#include <exception>

#include "platform/relaunch_message.h"
#include "platform/single_instance.h"
#include "platform/std_error.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {

struct SingleInstanceGuard::Impl {
    Role role = Role::Primary;
    HANDLE lock = nullptr;   // the mutex handle this launch keeps
    bool owns_lock = false;  // true when this launch holds the mutex (Primary)
    HWND window = nullptr;   // the relay window (Primary)
    std::wstring class_name;
};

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
            const RelaunchRequest request = decode_relaunch_payload(bytes);
            auto* context = reinterpret_cast<RelayContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            if (context != nullptr && context->on_relaunch) {
                try {
                    context->on_relaunch(request.args, request.cwd);
                } catch (const std::exception& e) {
                    // An exception must not unwind through the system's message dispatch.
                    write_std_error(std::string("single instance: relaunch callback failed: ") + e.what() + "\n");
                    ExitProcess(101);
                } catch (...) {
                    write_std_error("single instance: relaunch callback failed\n");
                    ExitProcess(101);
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

}  // namespace

SingleInstanceGuard::SingleInstanceGuard() = default;
SingleInstanceGuard::SingleInstanceGuard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SingleInstanceGuard::SingleInstanceGuard(SingleInstanceGuard&&) noexcept = default;
SingleInstanceGuard& SingleInstanceGuard::operator=(SingleInstanceGuard&& other) noexcept {
    if (this != &other) {
        release();
        impl_ = std::move(other.impl_);
    }
    return *this;
}
SingleInstanceGuard::~SingleInstanceGuard() { release(); }

SingleInstanceGuard::Role SingleInstanceGuard::role() const { return impl_ ? impl_->role : Role::Unreachable; }

void SingleInstanceGuard::release() {
    if (!impl_) return;
    if (impl_->window != nullptr) {
        DestroyWindow(impl_->window);  // WM_DESTROY releases the relay context
        UnregisterClassW(impl_->class_name.c_str(), GetModuleHandleW(nullptr));
    }
    if (impl_->lock != nullptr) {
        if (impl_->owns_lock) ReleaseMutex(impl_->lock);
        CloseHandle(impl_->lock);
    }
    impl_.reset();
}

Result<SingleInstanceGuard> acquire_single_instance(std::string_view identifier, const std::string& relaunch_payload,
                                                    RelaunchCallback on_relaunch) {
    const std::optional<std::wstring> stem = win32::to_wide(identifier);
    if (!stem || stem->empty()) return make_error("single instance: the identifier is not valid UTF-8 text");
    const std::wstring lock_name = *stem + L"-sim";
    const std::wstring class_name = *stem + L"-sic";
    const std::wstring window_title = *stem + L"-siw";

    auto impl = std::make_unique<SingleInstanceGuard::Impl>();
    impl->lock = CreateMutexW(nullptr, TRUE, lock_name.c_str());
    const DWORD create_error = GetLastError();
    if (impl->lock == nullptr) return system_error("single instance: cannot create the instance lock", create_error);

    if (create_error == ERROR_ALREADY_EXISTS) {
        const HWND relay = FindWindowW(class_name.c_str(), window_title.c_str());
        if (relay != nullptr) {
            COPYDATASTRUCT data{};
            data.dwData = RELAUNCH_COPYDATA_ID;
            data.cbData = static_cast<DWORD>(relaunch_payload.size());
            data.lpData = const_cast<char*>(relaunch_payload.data());
            // The answer is not examined: once the relay window was found, this launch is done.
            SendMessageW(relay, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
            impl->role = SingleInstanceGuard::Role::Relayed;
        } else {
            impl->role = SingleInstanceGuard::Role::Unreachable;
            on_relaunch = nullptr;
        }
        return SingleInstanceGuard(std::move(impl));
    }
    impl->owns_lock = true;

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
        const DWORD error = GetLastError();
        SingleInstanceGuard(std::move(impl)).release();
        return system_error("single instance: cannot register the relay window class", error);
    }
    impl->class_name = class_name;

    bool adopted = false;
    auto* context = new RelayContext{std::move(on_relaunch), &adopted};
    const HWND window = CreateWindowExW(kRelayExStyle, class_name.c_str(), window_title.c_str(), 0, 0, 0, 0, 0, nullptr,
                                        nullptr, module, context);
    if (window == nullptr) {
        const DWORD error = GetLastError();
        if (!adopted) delete context;
        UnregisterClassW(class_name.c_str(), module);
        impl->class_name.clear();
        SingleInstanceGuard(std::move(impl)).release();
        return system_error("single instance: cannot create the relay window", error);
    }
    impl->window = window;
    SetLastError(0);
    if (SetWindowLongPtrW(window, GWL_STYLE, kRelayStyle) == 0 && GetLastError() != 0) {
        const DWORD error = GetLastError();
        SingleInstanceGuard(std::move(impl)).release();
        return system_error("single instance: cannot set the relay window style", error);
    }
    impl->role = SingleInstanceGuard::Role::Primary;
    return SingleInstanceGuard(std::move(impl));
}

std::string current_relaunch_payload() {
    std::string cwd;
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed > 0) {
        std::wstring buffer(needed, L'\0');
        const DWORD n = GetCurrentDirectoryW(needed, buffer.data());
        if (n > 0 && n < needed) cwd = win32::to_utf8(std::wstring_view(buffer.data(), n)).value_or(std::string());
    }
    std::vector<std::string> args;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv != nullptr) {
        for (int i = 0; i < argc; ++i) args.push_back(win32::to_utf8_lossy(argv[i]));
        LocalFree(argv);
    }
    return encode_relaunch_payload(cwd, args);
}

}  // namespace corvane::platform
