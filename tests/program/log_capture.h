// Captures the program's log lines in a test: points the debug-file slot at a fresh temporary file
// and reads the messages back without their time stamps.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/append_file.h"
#include "log/log.h"

namespace corvane::test {

class LogCapture {
public:
    explicit LogCapture(const std::filesystem::path& path) : path_(path) {
        std::filesystem::remove(path_);
        auto file = platform::open_append_file(path_.string());
        if (file) set_log_file(std::move(file).value());
    }
    ~LogCapture() { set_log_file(platform::AppendFile{}); }

    // The messages written since construction, "[stamp] [corvane] " removed.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        std::ifstream in(path_);
        std::string line;
        const std::string marker = "] [corvane] ";
        while (std::getline(in, line)) {
            const auto at = line.find(marker);
            out.push_back(at == std::string::npos ? line : line.substr(at + marker.size()));
        }
        return out;
    }

    std::size_t count(const std::string& message) const {
        std::size_t n = 0;
        for (const auto& m : messages()) n += m == message ? 1 : 0;
        return n;
    }

private:
    std::filesystem::path path_;
};

}  // namespace corvane::test
