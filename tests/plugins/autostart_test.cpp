// The autostart entry on Linux, with real files under a temporary XDG_CONFIG_HOME: the rule that
// reads it, enable/disable, the plug-in's replies, and that the written entry really starts the
// program (launched through GIO's desktop-entry loader, as a session does).
#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "app_context/app_context.h"
#include "platform/autostart.h"
#include "shell/plugins/autostart_plugin.h"
#include "test_app.h"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;
namespace autostart = platform::autostart;
using nlohmann::json;

class AutostartTest : public test::TempXdg {
protected:
    // The entry's path for the product name "Corvane" under the fixture's config folder.
    fs::path entry() const { return root / "config" / "autostart" / "Corvane.desktop"; }
};

// An entry counts as on only when the file holds a [Desktop Entry] group in which neither
// Hidden=true nor X-GNOME-Autostart-enabled=false is set. Spaces around '=' and CRLF line ends are
// accepted. Commented keys and keys in other groups are ignored. A missing or non-desktop file is
// reported as off, not as an error.
TEST_F(AutostartTest, RuleThatReadsTheEntry) {
    struct Case {
        std::optional<std::string> content;  // nothing: no file
        bool on;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {"", false},
        {"\x7f" "ELF\x01\x02 not a desktop file", false},
        {"[Other Group]\nExec=corvane\n", false},
        {"[Desktop Entry]\nExec=/opt/corvane --autostarted\n", true},
        {"[Desktop Entry]\nExec=/somewhere/else edited-by-hand\n", true},  // the command is not compared
        {"# comment\n\n[Desktop Entry]\nType=Application\n", true},
        {"[Desktop Entry]\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\n#Hidden=true\n", true},
        {"[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", true},  // another group's key
        {"[Desktop Entry]\r\nHidden=true\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? "'" + *c.content + "'" : "no file");
        std::error_code ec;
        // Removes the previous case's file; the error code absorbs a missing file.
        fs::remove(entry(), ec);
        if (c.content) test::write_text(entry(), *c.content);
        auto on = autostart::is_enabled("Corvane");
        ASSERT_TRUE(on.ok()) << on.error().message;
        EXPECT_EQ(*on, c.on);
    }
}

TEST_F(AutostartTest, EnableRewritesAUserSwitchOffAndDisableNeedsAnEntry) {
    auto removed = autostart::disable("Corvane");
    ASSERT_FALSE(removed.ok());
    // Disabling with no entry fails, and the message carries the system's "No such file or
    // directory" text.
    EXPECT_NE(removed.error().message.find("No such file or directory"), std::string::npos) << removed.error().message;

    ASSERT_TRUE(autostart::enable("Corvane", "/opt/corvane/corvane", {"--autostarted"}).ok());
    // The executable path is written in double quotes on the Exec line, followed by the arguments.
    EXPECT_EQ(test::read_text(entry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Corvane\n"
              "Exec=\"/opt/corvane/corvane\" --autostarted\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(*autostart::is_enabled("Corvane"));

    // The desktop's start-up settings switch it off by editing the entry.
    std::string text = test::read_text(entry());
    // 30 is the length of "X-GNOME-Autostart-enabled=true". enable afterwards must rewrite the
    // switched-off entry.
    text.replace(text.find("X-GNOME-Autostart-enabled=true"), 30, "X-GNOME-Autostart-enabled=false");
    test::write_text(entry(), text);
    EXPECT_FALSE(*autostart::is_enabled("Corvane"));
    ASSERT_TRUE(autostart::enable("Corvane", "/opt/corvane/corvane", {"--autostarted"}).ok());
    EXPECT_TRUE(*autostart::is_enabled("Corvane"));

    ASSERT_TRUE(autostart::disable("Corvane").ok());
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(*autostart::is_enabled("Corvane"));
    EXPECT_FALSE(autostart::disable("Corvane").ok());
}

// Something other than a regular file in the entry's place (a FIFO nobody writes, a folder, a link
// to a FIFO) is reported as an error at once, never waited on; enabling writes a real entry over a
// FIFO, and the link's FIFO stays untouched.
TEST_F(AutostartTest, EntryThatIsNotARegularFileIsAnErrorWithoutBlocking) {
    fs::create_directories(entry().parent_path());
    // The pipe lives outside the autostart folder, so it can serve as the link's target.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::function<void()> make;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"fifo", [this] { ASSERT_EQ(::mkfifo(entry().c_str(), 0600), 0); },
         "'Corvane.desktop' is a FIFO, not a regular file"},
        {"folder", [this] { fs::create_directories(entry()); }, "'Corvane.desktop' is a folder, not a regular file"},
        {"link to a fifo", [this] { fs::create_symlink(root / "pipe", entry()); },
         "'Corvane.desktop' is a FIFO, not a regular file"},
    };
    ::alarm(60);  // a blocking open would hang here
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        auto on = autostart::is_enabled("Corvane");
        ASSERT_FALSE(on.ok());
        EXPECT_EQ(on.error().message, c.message);
        // For the link case, fs::remove deletes the link and leaves the pipe it points to.
        fs::remove(entry());
    }
    ASSERT_EQ(::mkfifo(entry().c_str(), 0600), 0);
    // Enabling replaces the FIFO with a regular entry, without blocking on it.
    ASSERT_TRUE(autostart::enable("Corvane", "/opt/corvane/corvane", {"--autostarted"}).ok());
    ::alarm(0);
    EXPECT_TRUE(fs::is_regular_file(entry()));
    EXPECT_TRUE(*autostart::is_enabled("Corvane"));
    EXPECT_TRUE(fs::is_fifo(root / "pipe"));
}

TEST_F(AutostartTest, NoPlaceForEntriesIsAnError) {
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "relative/home", 1);
    EXPECT_FALSE(autostart::is_enabled("Corvane").ok());
    EXPECT_FALSE(autostart::enable("Corvane", "/x", {}).ok());
    EXPECT_FALSE(autostart::disable("Corvane").ok());
    ::setenv("HOME", (root / "home").c_str(), 1);  // XDG_CONFIG_HOME unset: $HOME/.config
    ASSERT_TRUE(autostart::enable("Corvane", "/x", {}).ok());
    EXPECT_TRUE(fs::exists(root / "home" / ".config" / "autostart" / "Corvane.desktop"));
}

TEST_F(AutostartTest, TheEntryStartsTheExecutableWithItsArguments) {
    // An install folder with every character that needs quoting or escaping in an Exec line.
    const fs::path folder = root / "odd dir $HOME \"q\" `x` back\\slash it's";
    const fs::path exe = folder / "corvane";
    const fs::path record = root / "argv.txt";
    // The script writes $0 and then each argument, one per line, to a .tmp file and moves it into
    // place. The record therefore appears only when complete.
    test::write_text(exe, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                              record.string() + ".tmp' && mv '" + record.string() + ".tmp' '" +
                              record.string() + "'\n");
    // owner_all sets mode 0700, which makes the script executable.
    fs::permissions(exe, fs::perms::owner_all);
    ASSERT_TRUE(autostart::enable("Corvane", exe, {"--autostarted", "two words"}).ok());

    GError* error = nullptr;
    // GIO reads the entry as a desktop session would; null means it rejects the entry.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry().c_str());
    ASSERT_NE(info, nullptr) << "GIO does not accept the entry:\n" << test::read_text(entry());
    const gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    ASSERT_TRUE(launched) << (error != nullptr ? error->message : "");
    // The launch runs on its own, so the test polls until the record appears.
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(record); }));
    // "two words" must arrive as one argument, and $0 must be the full path.
    EXPECT_EQ(test::read_text(record), exe.string() + "\n--autostarted\ntwo words\n");
}

TEST_F(AutostartTest, PluginCommands) {
    test::TestApp ctx;
    Plugin plugin = make_autostart_plugin({"--autostarted"});
    // Before setup, the plug-in's commands fail.
    auto early = test::invoke(plugin, ctx.handle, "is_enabled", json::object());
    EXPECT_FALSE(early.ok);

    AppContext context;
    context.config.product_name = "Corvane";
    ASSERT_TRUE(plugin.setup(ctx.handle, context).ok());
    auto call = [&](const std::string& command) { return test::invoke(plugin, ctx.handle, command, json::object()); };

    EXPECT_EQ(call("is_enabled").value, json(false));
    auto enabled = call("enable");
    ASSERT_TRUE(enabled.ok) << enabled.value;
    EXPECT_EQ(enabled.value, json(nullptr));
    EXPECT_EQ(call("is_enabled").value, json(true));
    const std::string text = test::read_text(entry());
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // enable writes the running test binary's own path, read from /proc/self/exe, followed by the
    // arguments given to make_autostart_plugin.
    EXPECT_NE(text.find("Exec=\"" + self + "\" --autostarted\n"), std::string::npos) << text;

    EXPECT_EQ(call("disable").value, json(nullptr));
    EXPECT_EQ(call("is_enabled").value, json(false));
    auto again = call("disable");
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.value.get<std::string>().find("No such file or directory"), std::string::npos);
    // An unknown command returns its error text as the value.
    EXPECT_EQ(call("toggle").value, json("Command plugin:autostart|toggle not found"));

    AppContext nameless;
    // Setup fails for a context whose product name was never set.
    EXPECT_FALSE(make_autostart_plugin({}).setup(ctx.handle, nameless).ok());
}

}  // namespace
}  // namespace corvane::shell
