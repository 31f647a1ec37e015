// log_message and the debug-file slot LOG_FILE. The slot's lock is the innermost lock of the
// program: it may be taken while the phase cursor's lock is held, and nothing is locked under it.
// Each line goes to the system in one write; nothing is buffered, so a crash loses no written line.
#include "log/log.h"

#include <cstdio>
#include <optional>

#include "platform/std_error.h"
#include "util/guarded.h"
#include "util/utf8.h"

namespace corvane {

namespace {

Guarded<std::optional<platform::AppendFile>>& log_file_slot() {
    static Guarded<std::optional<platform::AppendFile>> slot;
    return slot;
}

// The code point of the bidirectional control that starts at byte `i` of `text` (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069), or 0 for anything else.
char32_t bidi_control_at(std::string_view text, size_t i) {
    char32_t code = 0;
    if (decode_utf8_sequence(text, i, code) == 0) return 0;
    if (code == 0x061c || code == 0x200e || code == 0x200f || (code >= 0x202a && code <= 0x202e) ||
        (code >= 0x2066 && code <= 0x2069))
        return code;
    return 0;
}

void append_padded(std::string& out, int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    out += buf;
}

}  // namespace

std::string escape_control_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](unsigned code) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u%04x", code);
        out += buf;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            escape(c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            escape(static_cast<unsigned char>(text[++i]));  // a C1 control in UTF-8
        } else if (const char32_t bidi = bidi_control_at(text, i)) {
            escape(static_cast<unsigned>(bidi));
            i += bidi == 0x061c ? 1 : 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string format_log_line(const platform::CalendarTime& t, std::string_view message) {
    std::string line;
    line.reserve(40 + message.size());
    line += '[';
    append_padded(line, t.year, 4);
    line += '-';
    append_padded(line, t.month, 2);
    line += '-';
    append_padded(line, t.day, 2);
    line += ' ';
    append_padded(line, t.hour, 2);
    line += ':';
    append_padded(line, t.minute, 2);
    line += ':';
    append_padded(line, t.second, 2);
    line += '.';
    append_padded(line, t.millis, 3);
    line += "] [corvane] ";
    line += message;
    line += '\n';
    return line;
}

void log_message(std::string_view message) {
    const platform::SystemTime now = platform::system_time_now();
    // When the local time cannot be formed (no readable time-zone data, a clock the system cannot
    // convert) the line is stamped with UTC instead: a line with a slightly wrong zone is more
    // useful than no line, and callers rely on log_message always returning normally.
    const platform::CalendarTime stamp = platform::to_local_time(now).value_or(platform::to_utc_time(now));
    const std::string line = format_log_line(stamp, message);

    platform::write_std_error(line);

    if (auto slot = log_file_slot().lock()) {
        if (**slot) platform::append_to_file(***slot, line);  // a failed write is dropped
    }
}

void set_log_file(platform::AppendFile file) {
    auto slot = log_file_slot().lock();
    if (!slot) return;  // broken: `file` is closed when it goes out of scope
    **slot = std::move(file);
}

bool log_file_broken() { return log_file_slot().broken(); }

void break_log_file_for_test() { log_file_slot().mark_broken(); }

}  // namespace corvane
