// AppHandle: the program's handle to the running shell. Cheap to copy (one shared pointer) and
// usable from any thread unless a member says "main thread". It reaches the application's
// configuration and data folder, the plug-ins' state registry, the main-thread task channel, the
// event emit, the windows and the exit request.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app_context/app_context.h"
#include "shell/state_registry.h"
#include "shell/window.h"
#include "util/result.h"

namespace corvane::shell {

// What a running shell backend provides. Implemented by shell/gtk (and by test doubles of the
// pure-logic tests); the program only ever talks to it through AppHandle.
class ShellBackend {
public:
    virtual ~ShellBackend() = default;
    // Main-thread task channel: runs `task` at once when called on the main thread, queues it in
    // order otherwise (without waiting); false and discarded once the event loop has ended.
    virtual bool run_on_main(std::function<void()> task) = 0;
    virtual bool is_main_thread() const = 0;
    // Delivers event `event` with JSON `payload` to every listening local page of every window.
    virtual bool emit(std::string_view event, std::string_view payload_json) = 0;
    // Any thread: does a window with this label exist now?
    virtual bool window_exists(std::string_view label) = 0;
    // Main thread.
    virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
    virtual Result<std::shared_ptr<Window>> build_window(const WindowSpec& window_spec) = 0;
    // Queues a request for the event loop to end with `code`; false when the loop is gone.
    virtual bool request_exit(int code) = 0;
    // Main thread: the end for a program whose exit request can no longer be queued. Runs the
    // shell's pre-exit clean-up (the plug-ins' exit work, every window hidden) unless it has run
    // already, then ends the process with `code`. Never returns.
    [[noreturn]] virtual void exit_now(int code) = 0;
    // Main thread: labels of the windows that exist now, in order of creation.
    virtual std::vector<std::string> window_labels() { return {}; }
};

struct AppCore {
    std::shared_ptr<StateRegistry> registry = std::make_shared<StateRegistry>();
    AppConfig config;  // the context's configuration; its identifier names the data folder
    std::shared_ptr<ShellBackend> backend;
};

class AppHandle {
public:
    AppHandle() = default;
    explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

    // The application's configuration, fixed when the program was built.
    const AppConfig& config() const { return core_->config; }
    StateRegistry& state() const { return *core_->registry; }
    bool run_on_main(std::function<void()> task) const { return core_->backend->run_on_main(std::move(task)); }
    bool is_main_thread() const { return core_->backend->is_main_thread(); }
    bool emit(std::string_view event, std::string_view payload_json) const {
        return core_->backend->emit(event, payload_json);
    }
    bool window_exists(std::string_view label) const { return core_->backend->window_exists(label); }
    std::shared_ptr<Window> get_window(std::string_view label) const { return core_->backend->get_window(label); }
    Result<std::shared_ptr<Window>> build_window(const WindowSpec& window_spec) const {
        return core_->backend->build_window(window_spec);
    }
    bool request_exit(int code) const { return core_->backend->request_exit(code); }
    [[noreturn]] void exit_now(int code) const;
    std::vector<std::string> window_labels() const { return core_->backend->window_labels(); }
    // The application's data folder (not created here); fails with "unknown path".
    Result<std::filesystem::path> app_data_dir() const;

    const std::shared_ptr<AppCore>& core() const { return core_; }

private:
    std::shared_ptr<AppCore> core_;
};

}  // namespace corvane::shell
