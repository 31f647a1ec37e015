// The command line on Linux: /proc/self/cmdline, the arguments separated (and ended) by NUL bytes.
#include "platform/command_line.h"
#include "platform/linux/whole_file_linux.h"

namespace corvane::platform {

Result<std::vector<std::string>> process_arguments() {
    Result<std::string> read = read_whole_file("/proc/self/cmdline");
    if (!read) return make_error(read.error().message);
    const std::string& bytes = *read;
    std::vector<std::string> args;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();  // a last argument without its NUL
        args.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    return args;
}

}  // namespace corvane::platform
