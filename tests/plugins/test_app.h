// Test scaffolding for the plug-ins: a shell backend without windows whose main-thread channel is
// a queue that the test pumps, an AppHandle over it, temporary XDG folders, and a way to invoke a
// plug-in command and read its one reply.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/shell.h"

namespace corvane::test {

class FakeBackend : public shell::ShellBackend {
public:
    bool run_on_main(std::function<void()> task) override {
        if (is_main_thread()) {
            task();
            return true;
        }
        std::lock_guard<std::mutex> hold(mutex_);
        queue_.push_back(std::move(task));
        return true;
    }
    bool is_main_thread() const override { return std::this_thread::get_id() == main_; }
    bool emit(std::string_view, std::string_view) override { return true; }
    bool window_exists(std::string_view) override { return false; }
    std::shared_ptr<shell::Window> get_window(std::string_view) override { return nullptr; }
    Result<std::shared_ptr<shell::Window>> build_window(const shell::WindowSpec&) override {
        return make_error("no windows in this test");
    }
    bool request_exit(int) override { return true; }

    // Runs the queued tasks on the calling (main) thread; returns how many ran.
    size_t pump() {
        size_t ran = 0;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                if (queue_.empty()) return ran;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
            ++ran;
        }
    }

private:
    std::thread::id main_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

struct TestApp {
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    shell::AppHandle app;
    TestApp() {
        auto core = std::make_shared<shell::AppCore>();
        core->identifier = "com.corvane.app";
        core->backend = backend;
        app = shell::AppHandle(core);
    }
};

struct Reply {
    bool replied = false;
    bool ok = false;
    nlohmann::json value;
};

inline Reply invoke(const shell::Plugin& plugin, const shell::AppHandle& app, const std::string& command,
                    shell::InvokeArgs args) {
    Reply reply;
    shell::PageCommand cmd;
    cmd.name = "plugin:" + plugin.name + "|" + command;
    cmd.args = std::move(args);
    cmd.window_label = "main";
    cmd.webview_label = "main";
    cmd.app = app;
    cmd.reply = shell::Responder([&reply](bool ok, std::string json) {
        EXPECT_FALSE(reply.replied) << "a second reply";
        reply.replied = true;
        reply.ok = ok;
        reply.value = nlohmann::json::parse(json);
    });
    plugin.invoke(cmd, command);
    EXPECT_TRUE(reply.replied) << "no reply to " << command;
    return reply;
}

inline Reply invoke(const shell::Plugin& plugin, const shell::AppHandle& app, const std::string& command,
                    nlohmann::json args) {
    return invoke(plugin, app, command, shell::InvokeArgs(std::move(args)));
}

// Fresh HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR for one test, removed after it,
// and a session-bus address that leads nowhere.
class TempXdg : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-plugins-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* name : {"home", "data", "config", "runtime"}) {
            std::filesystem::create_directories(root / name);
        }
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        // No session bus: what GIO announces on launches must not reach (or start) the user's.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "runtime" / "no-bus").string()).c_str(), 1);
        data_dir = root / "data" / "com.corvane.app";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root, ec);
    }

    std::filesystem::path root;
    std::filesystem::path data_dir;
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Waits (bounded) until `done` holds, pumping the main-thread queue meanwhile.
inline bool wait_until(const std::function<bool()>& done, FakeBackend* backend = nullptr,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (backend != nullptr) backend->pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (backend != nullptr) backend->pump();
    return done();
}

}  // namespace corvane::test
