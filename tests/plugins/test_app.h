// Test scaffolding for the plug-ins: an AppHandle over the fake shell backend whose main-thread
// channel is a queue that the test pumps, temporary XDG folders, and a way to invoke a plug-in
// command and read its one reply.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/shell.h"
#include "support/fake_shell.h"

namespace corvane::test {

// The plug-ins' application: the test's thread is the main thread, whose tasks run at once; tasks
// posted from other threads wait until the test pumps the queue.
struct TestApp : FakeApp {
    TestApp() : FakeApp(MainThreadTasks::QueueFromOthers) {}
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

// Installs in the temporary XDG folders under `root` (see TempXdg) a desktop entry "<id>.desktop",
// named `name`, whose command is the shell script `script` (written to root/<id>) given the address
// as its one argument, and makes it the default handler of each scheme in `schemes`.
inline void install_scheme_handler(const std::filesystem::path& root, const std::string& id, const std::string& name,
                                   const std::string& script, const std::vector<std::string>& schemes) {
    const std::filesystem::path command = root / id;
    write_text(command, "#!/bin/sh\n" + script);
    std::filesystem::permissions(command, std::filesystem::perms::owner_all);
    std::string mime_types;
    std::string defaults = "[Default Applications]\n";
    for (const std::string& scheme : schemes) {
        mime_types += "x-scheme-handler/" + scheme + ";";
        defaults += "x-scheme-handler/" + scheme + "=" + id + ".desktop\n";
    }
    write_text(root / "data" / "applications" / (id + ".desktop"),
               "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + command.string() +
                   " %u\nMimeType=" + mime_types + "\nNoDisplay=true\n");
    write_text(root / "config" / "mimeapps.list", defaults);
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
