// The environment report on Linux: the program line, the distribution from os-release, and the
// graphical session with the number of online processors. The OS name and architecture are those the
// program was built for, not read at run time.
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/os_release.h"
#include "platform/linux/whole_file_linux.h"
#include "platform/os_info.h"
#include "util/build_info.h"
#include "util/utf8.h"

namespace corvane::platform {

namespace {

// The pointer width of this build, not of the running kernel: a 32-bit build on a 64-bit system
// reports "32-bit".
std::string_view build_bitness() {
    switch (sizeof(void*)) {
        case 8: return "64-bit";
        case 4: return "32-bit";
        default: return "unknown bitness";
    }
}

// The os-release text: /etc/os-release, else /usr/lib/os-release (the fallback os-release(5) names).
OsRelease read_os_release() {
    // The first file that can be read is parsed even when it yields no fields; when neither reads,
    // every field stays absent and os_detail_line puts in its defaults.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (auto text = read_whole_file(path)) return parse_os_release(*text);
    }
    return {};
}

// A value of a quoted os-release field with the quoting removed.
std::string unquote(std::string_view raw) {
    // Single quotes are removed with no escape handling; a value of one quote character alone has
    // size 1 and is kept as it is.
    if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') return std::string(raw.substr(1, raw.size() - 2));
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        std::string out;
        const std::string_view inner = raw.substr(1, raw.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            // A backslash is dropped and the next character kept as it is, so "a\"b" gives a"b; a
            // backslash at the very end has nothing after it and is kept.
            if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
            out += inner[i];
        }
        return out;
    }
    return std::string(raw);
}

// Carriage returns are trimmed too, so files with CRLF line ends parse; newlines never reach here
// because the text is split on them first.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

OsRelease parse_os_release(std::string_view text) {
    OsRelease out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // A last line without a newline has end at npos: substr takes the rest and the text
        // becomes empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        // Lines with no '=' or with an empty key are skipped; spaces around '=' are not removed,
        // so "NAME = x" has the key "NAME " and matches nothing.
        if (eq == std::string_view::npos || eq == 0) continue;
        const std::string_view key = line.substr(0, eq);
        std::string value = unquote(line.substr(eq + 1));
        // An empty value, NAME="" for one, is skipped, so an earlier non-empty value of that key
        // is kept; a later non-empty duplicate overwrites it.
        if (value.empty()) continue;
        if (key == "NAME") out.name = std::move(value);
        else if (key == "VERSION_ID") out.version_id = std::move(value);
        else if (key == "VARIANT") out.variant = std::move(value);
    }
    return out;
}

std::string os_detail_line(const OsRelease& release, std::string_view bitness) {
    std::string line = "environment: os-detail=";
    line += release.version_id.value_or("Unknown");
    line += " (type=";
    line += release.name.value_or("Unknown");
    line += ", edition=";
    line += release.variant.value_or("<unknown>");
    line += ", bitness=";
    line += bitness;
    line += ')';
    return line;
}

std::string env_or_unset(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_valid_utf8(value)) return "<unset>";
    return value;
}

std::vector<std::string> environment_report_lines(bool autostarted) {
    std::vector<std::string> lines;
    lines.push_back("environment: corvane v" + std::string(PROGRAM_VERSION) + " | os=linux arch=" +
                    std::string(BUILD_ARCH) + " | autostarted=" + (autostarted ? "true" : "false"));
    lines.push_back(os_detail_line(read_os_release(), build_bitness()));
    // sysconf answers -1 on failure; any count that is not positive is printed as <unknown>.
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    lines.push_back("environment: linux-session=" + env_or_unset("XDG_SESSION_TYPE") +
                    " desktop=" + env_or_unset("XDG_CURRENT_DESKTOP") +
                    " processors=" + (processors > 0 ? std::to_string(processors) : std::string("<unknown>")));
    return lines;
}

}  // namespace corvane::platform
