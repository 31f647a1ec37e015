// The look at the web process's size: the stat lines of /proc, and the search among real children
// of this process, named as the engine names its processes.
#include "shell/gtk/web_process_size.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using corvane::shell::find_web_process;
using corvane::shell::parse_proc_stat;

namespace {

// A stat line with the name `name`, the parent `parent` and the resident pages `resident`, with
// every other field a plain number.
std::string stat_line(const std::string& name, const std::string& parent, const std::string& resident) {
    std::string line = "4242 (" + name + ") S " + parent;
    for (int field = 5; field <= 52; ++field) line += " " + (field == 24 ? resident : std::to_string(field));
    return line + "\n";
}

TEST(ParseProcStat, Lines) {
    struct Case {
        const char* what;
        std::string line;
        bool parsed;
        std::string name;
        long parent;
        uint64_t resident;
    };
    const Case cases[] = {
        {"the engine's web process", stat_line("WebKitWebProces", "100", "44000"), true, "WebKitWebProces", 100, 44000},
        {"a name with blanks and parentheses", stat_line("a) S 7 (b", "9", "12"), true, "a) S 7 (b", 9, 12},
        {"an empty name", stat_line("", "1", "0"), true, "", 1, 0},
        {"a resident size past 32 bits", stat_line("x", "1", "8589934592"), true, "x", 1, 8589934592ull},
        {"cut off before the resident size", "4242 (x) S 1 2 3 4 5 6 7 8 9 10", false, "", 0, 0},
        {"a parent that is no number", stat_line("x", "one", "5"), false, "", 0, 0},
        {"a resident size that is no number", stat_line("x", "1", "5k"), false, "", 0, 0},
        {"no name", "4242 S 1 2 3", false, "", 0, 0},
        {"nothing", "", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        const auto stat = parse_proc_stat(c.line);
        ASSERT_EQ(stat.has_value(), c.parsed) << c.what;
        if (!stat) continue;
        EXPECT_EQ(stat->name, c.name) << c.what;
        EXPECT_EQ(stat->parent, c.parent) << c.what;
        EXPECT_EQ(stat->resident_pages, c.resident) << c.what;
    }
}

// Runs a copy of sleep named `name` (as the engine's helper programs are named) as a child.
pid_t start_child(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path program = folder / name;
    std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), name.c_str(), "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void stop_child(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Waits (up to 10 s) until the child has executed its program and its name is the new one.
bool named(pid_t pid, const std::string& name) {
    for (int i = 0; i < 1000; ++i) {
        std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r");
        char text[64] = {};
        if (file) {
            const bool read = std::fgets(text, sizeof text, file) != nullptr;
            std::fclose(file);
            if (read && std::string(text) == name.substr(0, 15) + "\n") return true;
        }
        usleep(10000);
    }
    return false;
}

TEST(FindWebProcess, AmongRealChildren) {
    char folder_template[] = "/tmp/corvane-web-size-XXXXXX";
    const std::filesystem::path folder = mkdtemp(folder_template);
    EXPECT_FALSE(find_web_process().has_value()) << "no child at all";

    const pid_t network = start_child(folder, "WebKitNetworkProcess");
    ASSERT_TRUE(named(network, "WebKitNetworkProcess"));
    EXPECT_FALSE(find_web_process().has_value()) << "the network process is not the web process";

    const pid_t web = start_child(folder, "WebKitWebProcess");
    ASSERT_TRUE(named(web, "WebKitWebProcess"));
    const auto found = find_web_process();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, web);
    EXPECT_GT(found->resident_bytes, 0u);
    const auto again = find_web_process(web);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->pid, web);
    EXPECT_EQ(find_web_process(network).value_or(corvane::shell::WebProcessSize{}).pid, web)
        << "a known id that is not a web process is searched anew";

    stop_child(web);
    EXPECT_FALSE(find_web_process(web).has_value()) << "an ended process is not taken again";
    stop_child(network);
    std::filesystem::remove_all(folder);
}

}  // namespace
