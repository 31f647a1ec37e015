// The log line on Windows end to end: log_message stamps the local time and appends the line to the
// debug file opened by the Win32 append-only file service.
#include <gtest/gtest.h>

#include <regex>

#include "platform/append_file.h"
#include "log/log.h"
#include "win_test_util.h"

namespace corvane {
namespace {

TEST(WinLogFile, LinesAreAppendedWholeWithTheLocalTimeStamp) {
    wintest::TempDir dir("corvane-log");
    const std::string path = dir.utf8(L"debug.log");
    { std::ofstream(dir.path() / L"debug.log", std::ios::binary) << "kept\n"; }
    Result<platform::AppendFile> file = platform::open_append_file(path);
    ASSERT_TRUE(file.ok()) << file.error().message;
    set_log_file(std::move(*file));
    log_message("debug logging enabled -> " + path);
    log_message("");
    log_message("two\nlines");

    const std::string text = wintest::read_file(dir.path() / L"debug.log");
    const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[corvane\] )";
    const std::regex want("kept\n" + stamp + "debug logging enabled -> .*debug\\.log\n" + stamp + "\n" + stamp +
                          "two\nlines\n");
    EXPECT_TRUE(std::regex_match(text, want)) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace corvane
