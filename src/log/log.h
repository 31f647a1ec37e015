// The log: one writer of log lines for the whole program, and the process-wide slot of the debug
// log file. A line is "[YYYY-MM-DD HH:MM:SS.mmm] [corvane] message\n", written whole to standard
// error and then appended to the debug file when "--debug" opened one.
#pragma once

#include <string>
#include <string_view>

#include "platform/append_file.h"
#include "platform/clock.h"

namespace corvane {

// Writes one log line for `message` (UTF-8, written unchanged, line feeds included). Never fails
// to its caller: a line that cannot be written somewhere is dropped there.
void log_message(std::string_view message);

// Text from outside the program (a page's log text, a name a page chose) made safe for one log
// line: control characters (U+0000-U+001F, U+007F, U+0080-U+009F) and the bidirectional controls
// (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) are written as escapes, "\n", "\r" and
// "\t" for the three common ones and "\uXXXX" for the rest, so that such text can neither end the
// line and forge the next one, nor send a terminal its control sequences, nor reorder what a
// reader sees of the line. Every other byte is kept; invalid UTF-8 is passed on unchanged.
std::string escape_control_characters(std::string_view text);

// The line for `message` stamped with `stamp`: "[" stamp "] [corvane] " message "\n".
std::string format_log_line(const platform::CalendarTime& stamp, std::string_view message);

// LOG_FILE's set operation: stores `file` as the debug log file, closing one already there. When
// the slot's lock is broken the new file is closed instead and the slot keeps what it had.
void set_log_file(platform::AppendFile file);

// True when the slot's lock has been broken (for tests and for diagnostics).
bool log_file_broken();

// Test hook: marks LOG_FILE's lock broken, as a thread failing while appending would.
void break_log_file_for_test();

}  // namespace corvane
