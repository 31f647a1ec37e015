// A small program around the single-instance plug-in for the process tests: a stand-in shell
// backend whose main thread (this program's) runs the queued tasks. After the plug-in's set-up it
// prints "first"; a launch handed over ends inside the set-up and prints nothing. Each call of the
// relaunch callback prints "second-instance main=<1|0> cwd=<cwd> args=<args joined by ' '>". When
// standard input ends, the exit work runs and "released" is printed.
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "shell/plugins/single_instance_plugin.h"

namespace {

using namespace corvane;

void write_out(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

class QueueBackend : public shell::ShellBackend {
public:
    bool run_on_main(std::function<void()> task) override {
        if (is_main_thread()) {
            task();
            return true;
        }
        std::lock_guard<std::mutex> hold(mutex_);
        if (ended_) return false;
        tasks_.push_back(std::move(task));
        changed_.notify_all();
        return true;
    }
    bool is_main_thread() const override { return std::this_thread::get_id() == main_; }
    bool emit(std::string_view, std::string_view) override { return false; }
    bool window_exists(std::string_view) override { return false; }
    std::shared_ptr<shell::Window> get_window(std::string_view) override { return nullptr; }
    Result<std::shared_ptr<shell::Window>> build_window(const shell::WindowSpec&) override {
        return make_error("no windows here");
    }
    bool request_exit(int) override {
        std::lock_guard<std::mutex> hold(mutex_);
        ended_ = true;
        changed_.notify_all();
        return true;
    }

    // The event loop: runs tasks on this thread until request_exit.
    void run() {
        std::unique_lock<std::mutex> hold(mutex_);
        while (true) {
            changed_.wait(hold, [&] { return ended_ || !tasks_.empty(); });
            if (ended_) return;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            hold.unlock();
            task();
            hold.lock();
        }
    }

private:
    std::thread::id main_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool ended_ = false;
};

}  // namespace

int main() {
    auto backend = std::make_shared<QueueBackend>();
    auto core = std::make_shared<shell::AppCore>();
    core->identifier = "com.corvane.app";
    core->backend = backend;
    const shell::AppHandle app(core);
    AppContext context;
    context.config.identifier = "com.corvane.app";

    shell::Plugin plugin = shell::make_single_instance_plugin(
        [](const shell::AppHandle& handle, std::vector<std::string> args, std::string cwd) {
            std::string joined;
            for (const auto& arg : args) joined += (joined.empty() ? "" : " ") + arg;
            write_out("second-instance main=" + std::string(handle.is_main_thread() ? "1" : "0") + " cwd=" + cwd +
                      " args=" + joined + "\n");
        });
    if (plugin.name != "single-instance") return 3;
    auto status = plugin.setup(app, context);
    if (!status) {
        write_out("error: " + status.error().message + "\n");
        return 2;
    }
    write_out("first\n");
    std::thread stdin_watch([backend] {
        char buffer[256];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        backend->request_exit(0);
    });
    backend->run();
    stdin_watch.join();
    plugin.on_exit(app);
    write_out("released\n");
    return 0;
}
