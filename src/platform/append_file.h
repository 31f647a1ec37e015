// Files opened for appending only, shared with other processes: the debug log file. Every write lands
// at the current end of the file, also when another process (a second instance of the program)
// appends to the same file at the same time. The file is created when missing and never truncated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace corvane::platform {

// An open append-only file. Move-only; closes the file when destroyed.
class AppendFile {
public:
    AppendFile() = default;
    explicit AppendFile(intptr_t handle) : handle_(handle) {}
    AppendFile(AppendFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    bool is_open() const { return handle_ != -1; }
    intptr_t handle() const { return handle_; }

private:
    intptr_t handle_ = -1;  // file descriptor or HANDLE value
};

// Opens `path` (used unchanged; a relative path is taken from the working directory) for appending.
// The error text is the system's description of the failure.
Result<AppendFile> open_append_file(const std::string& path);

// Appends `text` to the file with as few system calls as possible and nothing buffered in the
// process. Returns false when the write failed or was short.
bool append_to_file(const AppendFile& file, std::string_view text);

}  // namespace corvane::platform
