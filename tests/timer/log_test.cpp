// The log line's format and the debug-file slot: exact stamps, cut milliseconds, unchanged messages,
// whole lines from concurrent threads, the broken-lock behaviour of the slot, and the escaping of
// outside text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "timer/clock.h"
#include "log/log.h"

namespace corvane {
namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/corvane-log-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(FormatLogLine, StampsAndFramesTheMessage) {
    struct Case {
        platform::CalendarTime t;
        const char* message;
        const char* line;
    };
    const Case cases[] = {
        {{2025, 3, 14, 9, 26, 53, 589}, "hello", "[2025-03-14 09:26:53.589] [corvane] hello\n"},
        {{2025, 1, 2, 9, 5, 7, 4}, "", "[2025-01-02 09:05:07.004] [corvane] \n"},
        {{1999, 12, 31, 23, 59, 59, 999}, "a\nb\r\nc", "[1999-12-31 23:59:59.999] [corvane] a\nb\r\nc\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_log_line(c.t, c.message), c.line);
}

TEST(EscapeControlCharacters, OutsideTextStaysOnOneLine) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain text, é ✓ and \\ stay", "plain text, é ✓ and \\ stay"},
        {"9.9.9\nFORGED LOG LINE", "9.9.9\\nFORGED LOG LINE"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"\x1b[31mred\x7f", "\\u001b[31mred\\u007f"},
        {"c1 \xc2\x85 next line, \xc2\x9b csi, \xc2\xa0 kept", "c1 \\u0085 next line, \\u009b csi, \xc2\xa0 kept"},
        {"\xc2", "\xc2"},            // a cut sequence is passed on
        {"\xff\xfe", "\xff\xfe"},  // so is invalid UTF-8
        {"\xe2\x80\xa8", "\xe2\x80\xa8"},  // U+2028 is no line end for a log file
        // Bidirectional controls would show the line's text in another order than it was written.
        {"v9.9.9\xe2\x80\xae" "1.0 \xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         "v9.9.9\\u202e1.0 \\u202a\\u202b\\u202c\\u202d"},
        // Each is skipped by its own length: the text after U+061C (two bytes) is kept whole.
        {"\xe2\x81\xa6" "a\xe2\x81\xa7" "b\xe2\x81\xa8" "c\xe2\x81\xa9 \xe2\x80\x8e\xe2\x80\x8f \xd8\x9c" "d\xd8\x9c\xe2\x80\x8e",
         "\\u2066a\\u2067b\\u2068c\\u2069 \\u200e\\u200f \\u061cd\\u061c\\u200e"},
        // Their neighbours are ordinary text: U+200D, U+2029 (no control here), U+2065, U+206A, U+061B.
        {"\xe2\x80\x8d\xe2\x80\xa9\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b", "\xe2\x80\x8d\xe2\x80\xa9\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b"},
        {"cut \xe2\x80", "cut \xe2\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_control_characters(c.text), c.escaped) << c.text;
}

TEST(Clock, CutsMillisecondsAndSecondsNeverRounds) {
    const platform::CalendarTime t = platform::to_utc_time({59, 999'900'000});
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.millis, 999);
    EXPECT_EQ(unix_secs_of({0, 900'000'000}), 0);
    EXPECT_EQ(unix_secs_of({1, 0}), 1);
    EXPECT_EQ(unix_secs_of({-1, 900'000'000}), 0);  // before 1970
    EXPECT_EQ(unix_secs_of({-86400 * 365, 0}), 0);
    EXPECT_GT(now_unix_secs(), 1'700'000'000);
}

TEST(LogFile, AppendsWholeLinesFromTwoThreadsAndKeepsOldContent) {
    TempDir dir;
    const auto path = dir.path / "debug.log";
    { std::ofstream(path) << "earlier content\n"; }
    auto file = platform::open_append_file(path.string());
    ASSERT_TRUE(file.ok()) << file.error().message;
    set_log_file(std::move(file.value()));

    constexpr int LINES = 400;
    const std::string long_a(300, 'a');
    const std::string long_b(300, 'b');
    std::thread ta([&] { for (int i = 0; i < LINES; ++i) log_message(long_a); });
    std::thread tb([&] { for (int i = 0; i < LINES; ++i) log_message(long_b); });
    ta.join();
    tb.join();

    std::istringstream in(read_file(path));
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "earlier content");
    const std::regex shape(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[corvane\] (a{300}|b{300}))");
    int count = 0;
    while (std::getline(in, line)) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        ++count;
    }
    EXPECT_EQ(count, 2 * LINES);
}

TEST(LogFile, EveryLineGoesToStandardErrorAndOnlyLaterOnesToTheFile) {
    // Before a debug file is set, a line reaches standard error alone; once one is set, each line
    // reaches both, and the file holds nothing from before it was set.
    TempDir dir;
    const auto path = dir.path / "debug.log";
    testing::internal::CaptureStderr();
    log_message("before the file");
    auto file = platform::open_append_file(path.string());
    ASSERT_TRUE(file.ok()) << file.error().message;
    set_log_file(std::move(file.value()));
    log_message("with the file");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::regex both(R"(\[[^\]]+\] \[corvane\] before the file\n\[[^\]]+\] \[corvane\] with the file\n)");
    EXPECT_TRUE(std::regex_match(err, both)) << err;
    const std::string content = read_file(path);
    EXPECT_EQ(content.find("before the file"), std::string::npos) << content;
    EXPECT_TRUE(std::regex_match(content, std::regex(R"(\[[^\]]+\] \[corvane\] with the file\n)"))) << content;
}

TEST(LogFile, ABrokenSlotStopsCopyingAndClosesANewFile) {
    TempDir dir;
    const auto first = dir.path / "first.log";
    const auto second = dir.path / "second.log";
    auto f1 = platform::open_append_file(first.string());
    ASSERT_TRUE(f1.ok());
    set_log_file(std::move(f1.value()));
    log_message("before");
    break_log_file_for_test();
    log_message("after");
    auto f2 = platform::open_append_file(second.string());
    ASSERT_TRUE(f2.ok());
    const intptr_t fd = f2.value().handle();
    set_log_file(std::move(f2.value()));
    log_message("later");
    EXPECT_TRUE(log_file_broken());
    const std::string content = read_file(first);
    EXPECT_NE(content.find("before"), std::string::npos);
    EXPECT_EQ(content.find("after"), std::string::npos);
    EXPECT_EQ(read_file(second), "");
    EXPECT_EQ(fcntl(static_cast<int>(fd), F_GETFD), -1);  // the refused file was closed
}

TEST(LogFile, OpenFailureCarriesTheSystemsReason) {
    auto f = platform::open_append_file("/nonexistent-folder-corvane/x.log");
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error().message, "No such file or directory");
}

// The debug file may be a FIFO: one that nobody reads is refused at once instead of holding the
// start-up, and one with a slow reader takes a line larger than the pipe's buffer whole (the open's
// O_NONBLOCK is cleared, so the write waits instead of failing with EAGAIN).
TEST(LogFile, AFifoIsNeverWaitedOnAtOpenAndWrittenWholeOnceOpen) {
    TempDir dir;
    const auto fifo = dir.path / "debug.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(60);  // a blocking open would hang here
    auto unread = platform::open_append_file(fifo.string());
    ASSERT_FALSE(unread.ok());
    EXPECT_EQ(unread.error().message, "No such device or address");

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    auto file = platform::open_append_file(fifo.string());
    ASSERT_TRUE(file.ok()) << file.error().message;
    const std::string line(1 << 20, 'x');
    std::string got;
    std::thread slow([&] {
        char buf[4096];
        while (got.size() < line.size()) {
            const ssize_t n = read(reader, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
            if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_TRUE(platform::append_to_file(*file, line));
    slow.join();
    alarm(0);
    close(reader);
    EXPECT_EQ(got.size(), line.size());
}

}  // namespace
}  // namespace corvane
