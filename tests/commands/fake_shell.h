// A shell backend for the command tests: no windows, a main-thread task channel that runs tasks at
// once (the tests play the main thread) and records exit requests and emitted events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_handle.h"

namespace corvane::test {

class FakeBackend : public shell::ShellBackend {
public:
    bool loop_alive = true;  // false: the event loop has ended, hand-overs and exit requests fail
    int tasks_run = 0;
    int events_emitted = 0;
    std::vector<int> exit_requests;

    bool run_on_main(std::function<void()> task) override {
        if (!loop_alive) return false;
        task();
        ++tasks_run;
        return true;
    }
    bool is_main_thread() const override { return true; }
    bool emit(std::string_view, std::string_view) override {
        ++events_emitted;
        return true;
    }
    bool window_exists(std::string_view) override { return false; }
    std::shared_ptr<shell::Window> get_window(std::string_view) override { return nullptr; }
    Result<std::shared_ptr<shell::Window>> build_window(const shell::WindowSpec&) override {
        return make_error("no windows in this test");
    }
    bool request_exit(int code) override {
        if (!loop_alive) return false;
        exit_requests.push_back(code);
        return true;
    }
};

// An application handle over a fresh registry and a FakeBackend.
struct FakeApp {
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    shell::AppHandle handle;
    FakeApp() {
        auto core = std::make_shared<shell::AppCore>();
        core->identifier = "com.corvane.test";
        core->backend = backend;
        handle = shell::AppHandle(core);
    }
};

}  // namespace corvane::test
