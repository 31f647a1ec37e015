// The autostart entry on Linux: an XDG autostart desktop entry, $XDG_CONFIG_HOME/autostart/{name}.desktop
// (XDG_CONFIG_HOME defaulting to $HOME/.config). The session starts every entry there at log-on
// unless it says Hidden=true or X-GNOME-Autostart-enabled=false, which is how desktops record a
// user's switch-off; writing the entry afresh therefore switches it back on.
#include "platform/autostart.h"
#include "platform/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <system_error>

namespace corvane::platform::autostart {

namespace {

namespace fs = std::filesystem;

std::string sys_text(int err) { return std::generic_category().message(err); }

Result<fs::path> entry_path(std::string_view name) {
    fs::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return make_error("unknown path");
        base = fs::path(home) / ".config";
    }
    return base / "autostart" / (std::string(name) + ".desktop");
}

// One argument of an Exec line: quoted when it holds anything but plain characters; inside the
// quotes ", `, $ and \ are escaped with a backslash. A % is doubled, as Exec field codes need.
std::string exec_argument(std::string_view arg, bool always_quote) {
    bool plain = !arg.empty() && !always_quote;
    for (char c : arg) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-_./=+,:@").find(c) != std::string_view::npos)) {
            plain = false;
        }
    }
    std::string out;
    if (!plain) out += '"';
    for (char c : arg) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (!plain) out += '"';
    return out;
}

// A value as a desktop file stores a string: backslash, line feed, tab and carriage return escaped.
std::string keyfile_value(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

Status write_whole(const fs::path& target, const std::string& text) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return make_error("failed to create '" + target.parent_path().string() + "': " + ec.message());
    static std::atomic<unsigned> counter{0};
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".tmp-" +
                                                 std::to_string(::getpid()) + "-" +
                                                 std::to_string(counter.fetch_add(1)));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return make_error("failed to write '" + target.string() + "': " + sys_text(errno));
    int err = 0;
    size_t done = 0;
    while (done < text.size() && err == 0) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) err = errno;
        if (n == 0) err = EIO;
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return make_error("failed to write '" + target.string() + "': " + sys_text(err));
    }
    return Ok{};
}

}  // namespace

Status enable(std::string_view name, const fs::path& exe, const std::vector<std::string>& args) {
    auto path = entry_path(name);
    if (!path) return path.error();
    std::string exec = exec_argument(exe.string(), /*always_quote=*/true);
    for (const auto& arg : args) exec += " " + exec_argument(arg, false);
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=" + keyfile_value(name) + "\n"
                             "Exec=" + keyfile_value(exec) + "\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n";
    return write_whole(*path, text);
}

Status disable(std::string_view name) {
    auto path = entry_path(name);
    if (!path) return path.error();
    if (::unlink(path->c_str()) != 0) {
        return make_error("failed to remove '" + path->string() + "': " + sys_text(errno));
    }
    return Ok{};
}

Result<bool> is_enabled(std::string_view name) {
    auto path = entry_path(name);
    if (!path) return path.error();
    // Never waited on: a FIFO or device in the entry's place is refused (and reported), a regular
    // file that cannot be read counts as off.
    auto kind = check_regular_file(*path);
    if (!kind) return kind.error();
    if (*kind == FileKind::missing) return false;
    auto text = read_regular_file(*path);
    if (!text || !*text) return false;

    bool in_entry = false;
    bool seen_entry = false;
    std::istringstream lines(**text);
    for (std::string raw; std::getline(lines, raw);) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            in_entry = line == "[Desktop Entry]";
            seen_entry = seen_entry || in_entry;
            continue;
        }
        if (!in_entry) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(std::string_view(line).substr(0, eq));
        const std::string value = trim(std::string_view(line).substr(eq + 1));
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return seen_entry;
}

Result<fs::path> running_executable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return make_error("cannot find the running executable: " + ec.message());
    return exe;
}

}  // namespace corvane::platform::autostart
