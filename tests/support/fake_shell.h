// The tests' stand-in for the running shell: a backend that records what the program asks of it
// (exit requests, emitted events, built windows) and whose main-thread task channel works in one of
// three ways the test chooses: tasks run at once, every task waits in a queue the test runs by hand,
// or the creating thread is the main thread and only other threads' tasks wait. The test can end
// the event loop, after which hand-overs and exit requests fail as they do in the real shell, and
// it can play the event loop on its own thread. Code under test sees only the shell's interfaces.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "shell/app_handle.h"
#include "support/fake_window.h"

namespace corvane::test {

// How run_on_main treats a task while the event loop lives.
enum class MainThreadTasks {
    RunAtOnce,       // every thread counts as the main thread; the task runs inside run_on_main
    Queue,           // every thread counts as the main thread; the task waits for run_queued or pump
    QueueFromOthers  // the creating thread is the main thread: its tasks run at once, others' wait
};

// Thread-safe where the program may call it from its own threads (the task channel, the emit, the
// exit request and the window queries). The public records are the test's to read and change while
// no other thread uses the backend.
class FakeBackend : public shell::ShellBackend {
public:
    explicit FakeBackend(MainThreadTasks mode = MainThreadTasks::Queue) : mode_(mode) {}

    std::deque<std::function<void()>> queued;  // posted main-thread tasks, not yet run
    std::vector<std::pair<std::string, std::string>> emitted;  // (event, payload JSON), in order
    std::vector<int> exit_requests;
    std::map<std::string, std::shared_ptr<FakeWindow>> windows;
    int tasks_run = 0;  // at once or from the queue
    int builds = 0;
    std::string build_error;  // non-empty: every build fails with this text

    bool run_on_main(std::function<void()> task) override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (loop_ended_) return false;
            if (mode_ == MainThreadTasks::Queue || (mode_ == MainThreadTasks::QueueFromOthers && !on_main_thread())) {
                queued.push_back(std::move(task));
                changed_.notify_all();
                return true;
            }
        }
        task();
        std::lock_guard<std::mutex> hold(mutex_);
        ++tasks_run;
        return true;
    }
    bool is_main_thread() const override { return mode_ != MainThreadTasks::QueueFromOthers || on_main_thread(); }
    bool emit(std::string_view event, std::string_view payload) override {
        std::lock_guard<std::mutex> hold(mutex_);
        emitted.emplace_back(std::string(event), std::string(payload));
        return true;
    }
    bool window_exists(std::string_view label) override {
        std::lock_guard<std::mutex> hold(mutex_);
        return windows.count(std::string(label)) != 0;
    }
    std::shared_ptr<shell::Window> get_window(std::string_view label) override {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = windows.find(std::string(label));
        if (it == windows.end()) return nullptr;
        return it->second;
    }
    Result<std::shared_ptr<shell::Window>> build_window(const shell::WindowSpec& window_spec) override {
        std::lock_guard<std::mutex> hold(mutex_);
        ++builds;
        if (!build_error.empty()) return make_error(build_error);
        auto window = std::make_shared<FakeWindow>(window_spec.label);
        window->window_spec = window_spec;
        windows[window_spec.label] = window;
        return std::shared_ptr<shell::Window>(window);
    }
    bool request_exit(int code) override {
        std::lock_guard<std::mutex> hold(mutex_);
        if (loop_ended_) return false;
        exit_requests.push_back(code);
        return true;
    }

    // Says on standard error that the pre-exit clean-up ran, and with which code, then ends the
    // process with that code (a test reaches it inside a death test).
    [[noreturn]] void exit_now(int code) override {
        std::fprintf(stderr, "pre-exit clean-up, exit code %d\n", code);
        std::fflush(stderr);
        std::_Exit(code);
    }

    // A window that exists without having been built through the backend.
    std::shared_ptr<FakeWindow> add_window(const std::string& label) {
        auto window = std::make_shared<FakeWindow>(label);
        std::lock_guard<std::mutex> hold(mutex_);
        windows[label] = window;
        return window;
    }

    // Ends the event loop: from now on hand-overs and exit requests fail, and run_loop returns.
    void end_loop() {
        std::lock_guard<std::mutex> hold(mutex_);
        loop_ended_ = true;
        changed_.notify_all();
    }

    std::size_t queued_count() {
        std::lock_guard<std::mutex> hold(mutex_);
        return queued.size();
    }

    // Runs the tasks queued so far as the main thread would, in order; tasks they post wait for the
    // next call. Returns how many ran.
    std::size_t run_queued() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            tasks.swap(queued);
        }
        for (auto& task : tasks) task();
        std::lock_guard<std::mutex> hold(mutex_);
        tasks_run += static_cast<int>(tasks.size());
        return tasks.size();
    }

    // Runs queued tasks, and those they post, until the queue is empty; returns how many ran.
    std::size_t pump() {
        std::size_t ran = 0;
        while (const std::size_t batch = run_queued()) ran += batch;
        return ran;
    }

    // Plays the event loop on the calling thread: runs each task as it is queued until end_loop.
    // Tasks still queued then are dropped unrun, as a real loop that has ended drops them.
    void run_loop() {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            changed_.wait(hold, [&] { return loop_ended_ || !queued.empty(); });
            if (loop_ended_) return;
            auto task = std::move(queued.front());
            queued.pop_front();
            hold.unlock();
            task();
            hold.lock();
            ++tasks_run;
        }
    }

private:
    bool on_main_thread() const { return std::this_thread::get_id() == main_; }

    const MainThreadTasks mode_;
    const std::thread::id main_ = std::this_thread::get_id();
    bool loop_ended_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// An application handle over `backend`, a fresh state registry and a configuration that holds only
// the identifier (a test that needs more sets it through handle.core()->config).
inline shell::AppHandle make_app(const std::shared_ptr<FakeBackend>& backend,
                                 const std::string& identifier = "com.corvane.app") {
    auto core = std::make_shared<shell::AppCore>();
    core->config.identifier = identifier;
    core->backend = backend;
    return shell::AppHandle(core);
}

// A fake backend and an application handle over it, for tests that need nothing else.
struct FakeApp {
    std::shared_ptr<FakeBackend> backend;
    shell::AppHandle handle;
    explicit FakeApp(MainThreadTasks mode, const std::string& identifier = "com.corvane.app")
        : backend(std::make_shared<FakeBackend>(mode)), handle(make_app(backend, identifier)) {}
};

}  // namespace corvane::test
