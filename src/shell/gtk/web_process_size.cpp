// The resident size of the engine's web content process; see web_process_size.h.
#include "shell/gtk/web_process_size.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <vector>

#include "platform/linux/whole_file_linux.h"

namespace corvane::shell {

namespace {

// The kernel keeps the first 15 bytes of the executable's name: "WebKitWebProcess" loses its last
// letter, the network process ("WebKitNetworkProcess") reads "WebKitNetworkPr".
constexpr std::string_view kWebProcessName = "WebKitWebProces";

// The process ids in a "children" file: decimal numbers separated by blanks.
std::vector<pid_t> parse_children(std::string_view text) {
    std::vector<pid_t> pids;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        if (*at < '0' || *at > '9') {
            ++at;
            continue;
        }
        pid_t pid = 0;
        const auto [next, error] = std::from_chars(at, end, pid);
        if (error == std::errc()) pids.push_back(pid);
        at = next == at ? at + 1 : next;
    }
    return pids;
}

}  // namespace

std::optional<ProcStat> parse_proc_stat(std::string_view text) {
    const size_t open_paren = text.find('(');
    const size_t close_paren = text.rfind(')');
    if (open_paren == std::string_view::npos || close_paren == std::string_view::npos || close_paren < open_paren) {
        return std::nullopt;
    }
    ProcStat stat;
    stat.name = std::string(text.substr(open_paren + 1, close_paren - open_paren - 1));
    // After the name: state (field 3), parent (4), ... resident pages (24).
    std::string_view rest = text.substr(close_paren + 1);
    int field = 2;
    bool have_parent = false, have_resident = false;
    while (!rest.empty() && !have_resident) {
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const size_t stop = std::min(rest.find(' '), rest.size());
        const std::string_view value = rest.substr(0, stop);
        rest.remove_prefix(stop);
        ++field;
        if (field == 4) {
            const auto [p, error] = std::from_chars(value.data(), value.data() + value.size(), stat.parent);
            have_parent = error == std::errc() && p == value.data() + value.size();
        } else if (field == 24) {
            const auto [p, error] = std::from_chars(value.data(), value.data() + value.size(), stat.resident_pages);
            have_resident = error == std::errc() && p == value.data() + value.size();
        }
    }
    if (!have_parent || !have_resident) return std::nullopt;
    return stat;
}

namespace {

// The resident size of `pid` when it is a web process of this one.
std::optional<WebProcessSize> read_web_process(pid_t pid) {
    static const long page_size = sysconf(_SC_PAGESIZE);
    const Result<std::string> line = platform::read_whole_file("/proc/" + std::to_string(pid) + "/stat");
    const std::optional<ProcStat> stat = line ? parse_proc_stat(*line) : std::nullopt;
    // The parent is checked too: the id may have passed to another process since it was found.
    if (!stat || stat->parent != long(getpid()) || stat->name != kWebProcessName) return std::nullopt;
    return WebProcessSize{pid, stat->resident_pages * uint64_t(page_size > 0 ? page_size : 4096)};
}

}  // namespace

std::optional<WebProcessSize> find_web_process(pid_t known) {
    if (known > 0) {
        if (const std::optional<WebProcessSize> again = read_web_process(known)) return again;
    }
    std::optional<WebProcessSize> found;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return std::nullopt;
    // A child belongs to the thread that started it, so every thread's list is read.
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
        const Result<std::string> children =
            platform::read_whole_file(std::string("/proc/self/task/") + task->d_name + "/children");
        if (!children) continue;
        for (const pid_t pid : parse_children(*children)) {
            const std::optional<WebProcessSize> size = read_web_process(pid);
            if (size && (!found || size->resident_bytes > found->resident_bytes)) found = size;
        }
    }
    closedir(tasks);
    return found;
}

}  // namespace corvane::shell
