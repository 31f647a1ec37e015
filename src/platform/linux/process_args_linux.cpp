// The process's arguments on Linux, from /proc/self/cmdline: NUL-terminated byte strings in order.
#include <fstream>
#include <iterator>

#include "platform/process_args.h"

namespace corvane::platform {

std::vector<std::string> process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string::size_type begin = 0;
    while (begin < all.size()) {
        auto end = all.find('\0', begin);
        if (end == std::string::npos) end = all.size();
        args.emplace_back(all, begin, end - begin);
        begin = end + 1;
    }
    return args;
}

}  // namespace corvane::platform
