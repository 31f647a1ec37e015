// Test doubles of the shell: a backend whose main-thread channel is a queue the test drains by hand,
// and windows that record every request made on them. The program code under test sees only the
// shell's interfaces, as it does in the running program.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app_handle.h"

namespace corvane::test {

class FakeWindow : public shell::Window {
public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}

    std::vector<std::string> calls;  // every request, in order, e.g. "show", "set_size L300x384"
    shell::WindowSpec spec;          // how the window was built (built windows only)
    bool size_query_fails = false;
    shell::PhysicalSize size{920, 1200};
    std::vector<std::function<void(shell::WindowEvent&)>> handlers;

    const std::string& label() const override { return label_; }
    bool alive() const override { return true; }
    bool show() override { return record("show"); }
    bool hide() override { return record("hide"); }
    bool set_focus() override { return record("set_focus"); }
    bool unminimize() override { return record("unminimize"); }
    bool minimize() override { return record("minimize"); }
    bool close() override { return record("close"); }
    bool set_resizable(bool r) override { return record(std::string("set_resizable ") + (r ? "true" : "false")); }
    bool set_size(const shell::WindowSize& s) override { return record("set_size " + size_text(s)); }
    bool set_min_size(const shell::LogicalSize& s) override { return record("set_min_size " + size_text(s)); }
    bool set_always_on_top(bool on) override { return record(std::string("set_always_on_top ") + (on ? "true" : "false")); }
    bool start_move_drag() override { return record("start_move_drag"); }
    bool start_resize_drag(shell::ResizeDirection) override { return record("start_resize_drag"); }
    bool toggle_maximize() override { return record("toggle_maximize"); }
    Result<shell::PhysicalSize> inner_size() const override {
        if (size_query_fails) return make_error("no size");
        return size;
    }
    double scale_factor() const override { return 1.0; }
    bool is_visible() const override { return true; }
    bool is_always_on_top() const override { return false; }
    bool is_maximized() const override { return false; }
    bool is_minimized() const override { return false; }
    bool is_focused() const override { return true; }
    bool is_resizable() const override { return true; }
    bool is_decorated() const override { return false; }
    std::string title() const override { return spec.title; }
    void on_event(std::function<void(shell::WindowEvent&)> handler) override { handlers.push_back(std::move(handler)); }

    static std::string size_text(const shell::WindowSize& s) {
        if (const auto* l = std::get_if<shell::LogicalSize>(&s)) return size_text(*l);
        const auto& p = std::get<shell::PhysicalSize>(s);
        return "P" + std::to_string(p.width) + "x" + std::to_string(p.height);
    }
    static std::string size_text(const shell::LogicalSize& l) {
        return "L" + std::to_string(static_cast<int>(l.width)) + "x" + std::to_string(static_cast<int>(l.height));
    }

private:
    bool record(std::string call) {
        calls.push_back(std::move(call));
        return true;
    }
    std::string label_;
};

// Thread-safe where the program may call it from the ticker thread (the task channel, the emit and
// the window-exists query); everything else is the test's main thread only.
class FakeBackend : public shell::ShellBackend {
public:
    std::vector<std::function<void()>> queued;  // posted main-thread tasks, not yet run
    std::vector<std::pair<std::string, std::string>> emitted;
    std::map<std::string, std::shared_ptr<FakeWindow>> windows;
    std::vector<int> exit_requests;
    int builds = 0;
    std::string build_error;  // non-empty: every build fails with this text
    std::mutex mutex;

    bool run_on_main(std::function<void()> task) override {
        std::lock_guard<std::mutex> hold(mutex);
        queued.push_back(std::move(task));
        return true;
    }
    bool is_main_thread() const override { return true; }
    bool emit(std::string_view event, std::string_view payload) override {
        std::lock_guard<std::mutex> hold(mutex);
        emitted.emplace_back(std::string(event), std::string(payload));
        return true;
    }
    bool window_exists(std::string_view label) override {
        std::lock_guard<std::mutex> hold(mutex);
        return windows.count(std::string(label)) != 0;
    }
    std::shared_ptr<shell::Window> get_window(std::string_view label) override {
        auto it = windows.find(std::string(label));
        if (it == windows.end()) return nullptr;
        return it->second;
    }
    Result<std::shared_ptr<shell::Window>> build_window(const shell::WindowSpec& spec) override {
        ++builds;
        if (!build_error.empty()) return make_error(build_error);
        auto window = std::make_shared<FakeWindow>(spec.label);
        window->spec = spec;
        std::lock_guard<std::mutex> hold(mutex);
        windows[spec.label] = window;
        return std::shared_ptr<shell::Window>(window);
    }
    std::size_t queued_count() {
        std::lock_guard<std::mutex> hold(mutex);
        return queued.size();
    }

    bool request_exit(int code) override {
        exit_requests.push_back(code);
        return true;
    }

    // Runs the posted tasks as the main thread would, in order; returns how many ran.
    std::size_t run_queued() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> hold(mutex);
            tasks = std::move(queued);
            queued.clear();
        }
        for (auto& task : tasks) task();
        return tasks.size();
    }

    std::shared_ptr<FakeWindow> add_window(const std::string& label) {
        auto window = std::make_shared<FakeWindow>(label);
        windows[label] = window;
        return window;
    }
};

// An application handle on a fresh fake backend.
inline shell::AppHandle make_app(const std::shared_ptr<FakeBackend>& backend) {
    auto core = std::make_shared<shell::AppCore>();
    core->identifier = "com.corvane.app";
    core->backend = backend;
    return shell::AppHandle(core);
}

}  // namespace corvane::test
