// The process-wide services, each in a probe process of its own: the command line as the system
// splits it, and the watcher of the session's end with the requests that reach it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "platform/command_line.h"
#include "win_test_util.h"

namespace corvane::platform {
namespace {

using wintest::Process;
using wintest::TempDir;
using Args = std::vector<std::string>;

std::string utf8(const std::wstring& s) { return win32::to_utf8(s).value(); }

TEST(WinCommandLine, ArgumentsArriveAsTheSystemSplitsThem) {
    TempDir dir("corvane-args");
    const auto out = dir.path() / L"args.txt";
    // Blanks, quotes, backslashes before a quote and at the end, an empty argument and non-ASCII.
    const std::vector<std::wstring> tricky = {L"two words", L"say \"hi\"", L"C:\\dir\\", L"a\\\\\"b", L"",
                                              L"d\u00e9j\u00e0 \u20ac \U0001F600", L"--autostarted"};
    std::vector<std::wstring> args = {L"args", L"-", out.wstring()};
    args.insert(args.end(), tricky.begin(), tricky.end());
    Process probe(wintest::probe_path(), args, dir.path());
    ASSERT_TRUE(probe.started()) << probe.start_error();
    ASSERT_EQ(probe.wait(), std::optional<DWORD>(0)) << wintest::read_file(out);

    Args want = {"arg=" + utf8(wintest::probe_path().wstring())};
    for (const std::wstring& a : args) want.push_back("arg=" + utf8(a));
    EXPECT_EQ(wintest::read_lines(out), want);
}

TEST(WinCommandLine, ThisProcessStartsWithItsProgram) {
    const Result<Args> args = process_arguments();
    ASSERT_TRUE(args.ok()) << args.error().message;
    ASSERT_FALSE(args->empty());
    EXPECT_NE(args->front().find("win_platform_tests"), std::string::npos) << args->front();
}

// The session watcher's window in process `pid`: a hidden top-level window of the known class.
HWND watcher_window_of(DWORD pid) {
    struct Search {
        DWORD pid;
        HWND found = nullptr;
    } search{pid};
    EnumWindows(
        [](HWND hwnd, LPARAM lparam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lparam);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            wchar_t cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (owner == s->pid && std::wstring(cls) == L"CorvaneSessionEndWatcher") {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct Watched {
    TempDir dir{"corvane-session"};
    std::filesystem::path out = dir.path() / L"session.txt";
    Process probe{wintest::probe_path(), {L"session-end", L"-", out.wstring()}, dir.path()};
    HWND window = nullptr;

    // Waits until the probe watches; false (with the probe's report) when it does not.
    ::testing::AssertionResult start() {
        if (!probe.started()) return ::testing::AssertionFailure() << "not started: " << probe.start_error();
        const bool watching = wintest::wait_until([&] {
            const Args lines = wintest::read_lines(out);
            return std::find(lines.begin(), lines.end(), "watching") != lines.end();
        });
        if (!watching) return ::testing::AssertionFailure() << wintest::read_file(out);
        window = watcher_window_of(probe.pid());
        if (window == nullptr) return ::testing::AssertionFailure() << "no watcher window";
        return ::testing::AssertionSuccess();
    }
};

TEST(WinSessionEnd, TheFirstRequestReachesTheCallbackOnce) {
    Watched w;
    ASSERT_TRUE(w.start());
    EXPECT_FALSE(IsWindowVisible(w.window));
    // The program never vetoes the end of the session.
    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(w.window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000, &answer), 0);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));

    // "End task" first; the session's end right after it no longer reaches the callback.
    ASSERT_TRUE(PostMessageW(w.window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessageW(w.window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF));
    EXPECT_EQ(w.probe.wait(), std::optional<DWORD>(0));
    EXPECT_EQ(wintest::read_lines(w.out), (Args{"second call refused", "watching", "reason=WM_CLOSE", "done"}));
}

TEST(WinSessionEnd, ACancelledEndIsIgnoredAndTheRealOneNamesItsKind) {
    struct Case {
        LPARAM flags;
        const char* reason;
    };
    const Case cases[] = {
        {0, "reason=WM_ENDSESSION (shutdown)"},
        {ENDSESSION_LOGOFF, "reason=WM_ENDSESSION (log-off)"},
        {ENDSESSION_CLOSEAPP, "reason=WM_ENDSESSION (close-app)"},
    };
    for (const Case& c : cases) {
        Watched w;
        ASSERT_TRUE(w.start()) << c.reason;
        // wParam FALSE: the session goes on after all.
        ASSERT_TRUE(PostMessageW(w.window, WM_ENDSESSION, FALSE, c.flags));
        ASSERT_TRUE(PostMessageW(w.window, WM_ENDSESSION, TRUE, c.flags));
        // The watcher holds the message while the program ends; the probe ends on its own.
        EXPECT_EQ(w.probe.wait(), std::optional<DWORD>(0)) << c.reason;
        EXPECT_EQ(wintest::read_lines(w.out), (Args{"second call refused", "watching", c.reason, "done"}));
    }
}

}  // namespace
}  // namespace corvane::platform
