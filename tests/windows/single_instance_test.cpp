// The single-instance guard under Wine, with real processes: the primary's relay window as other
// processes see it, a second launch relaying its working directory and arguments, other WM_COPYDATA
// tags ignored, a lock without a relay window, and the release at exit.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "platform/relaunch_message.h"
#include "platform/single_instance.h"
#include "win_test_util.h"

namespace corvane::platform {
namespace {

using wintest::Process;
using wintest::TempDir;
using Args = std::vector<std::string>;
using namespace std::string_literals;

// A name of our own per test, so that tests running in parallel never meet.
std::string unique_id(const char* tag) {
    return std::string("com.corvane.test.") + tag + "." + std::to_string(GetCurrentProcessId()) + "." +
           std::to_string(GetTickCount64());
}

std::wstring wide(const std::string& s) { return win32::to_wide(s).value(); }

HWND find_relay(const std::string& id) { return FindWindowW(wide(id + "-sic").c_str(), wide(id + "-siw").c_str()); }

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The relaunch blocks reported by the probe: each "relaunch", "cwd=...", "arg=..."..., "end".
std::vector<RelaunchRequest> relaunches_in(const std::vector<std::string>& lines) {
    std::vector<RelaunchRequest> out;
    bool open = false;
    for (const std::string& l : lines) {
        if (l == "relaunch") {
            out.emplace_back();
            open = true;
        } else if (open && l.rfind("cwd=", 0) == 0) {
            out.back().cwd = l.substr(4);
        } else if (open && l.rfind("arg=", 0) == 0) {
            out.back().args.push_back(l.substr(4));
        } else if (l == "end") {
            open = false;
        }
    }
    return out;
}

LRESULT send_copydata(HWND to, ULONG_PTR tag, const std::string& bytes) {
    COPYDATASTRUCT data{};
    data.dwData = tag;
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = const_cast<char*>(bytes.data());
    return SendMessageW(to, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

TEST(WinSingleInstance, SecondProcessRelaysItsCwdAndArgumentsToTheFirst) {
    TempDir dir("corvane-si");
    const std::string id = unique_id("relay");
    const auto primary_out = dir.path() / L"primary.txt";
    const auto second_out = dir.path() / L"second.txt";
    const auto second_cwd = dir.path() / L"launch d\u00e9j\u00e0";
    std::filesystem::create_directories(second_cwd);

    Process primary(wintest::probe_path(), {L"guard-primary", wide(id), primary_out.wstring()}, dir.path());
    ASSERT_TRUE(primary.started()) << primary.start_error();
    ASSERT_TRUE(wintest::wait_until([&] { return contains(wintest::read_lines(primary_out), "role=primary"); }))
        << wintest::read_file(primary_out);

    // The relay window as another process sees it.
    const HWND relay = find_relay(id);
    ASSERT_NE(relay, nullptr);
    // The system itself adds WS_CLIPSIBLINGS to every top-level window.
    EXPECT_EQ(static_cast<LONG_PTR>(GetWindowLongPtrW(relay, GWL_STYLE)) & ~static_cast<LONG_PTR>(WS_CLIPSIBLINGS),
              static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(static_cast<LONG_PTR>(GetWindowLongPtrW(relay, GWL_EXSTYLE)),
              static_cast<LONG_PTR>(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT));
    RECT r{};
    ASSERT_TRUE(GetWindowRect(relay, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    // Created 0 x 0; the system raises a window created with style 0 (overlapped, so with a caption)
    // to its minimum tracking size, and the later change to a pop-up keeps that size.
    EXPECT_LE(r.right - r.left, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_LE(r.bottom - r.top, GetSystemMetrics(SM_CYMINTRACK));
    EXPECT_EQ(GetParent(relay), nullptr);
    EXPECT_TRUE(contains(wintest::read_lines(primary_out),
                         "class cbSize=80 style=0 clsExtra=0 wndExtra=0 icon=0 cursor=0 brush=0 menu=0 smallIcon=0 module=1"))
        << wintest::read_file(primary_out);
    // The lock: a mutex of that name exists in the session.
    const HANDLE lock = OpenMutexW(SYNCHRONIZE, FALSE, wide(id + "-sim").c_str());
    EXPECT_NE(lock, nullptr);
    if (lock != nullptr) CloseHandle(lock);

    // A second launch from another folder, with an argument that holds "|".
    Process second(wintest::probe_path(), {L"guard-second", wide(id), second_out.wstring(), L"a|b", L"--autostarted"},
                   second_cwd);
    ASSERT_TRUE(second.started()) << second.start_error();
    EXPECT_EQ(second.wait(), std::optional<DWORD>(0));
    EXPECT_EQ(wintest::read_lines(second_out), (Args{"role=relayed"}));

    // Another tag is ignored (and still answered with 1); the relay is the primary's, not ours.
    EXPECT_EQ(send_copydata(relay, 7, encode_relaunch_payload("C:\\", {"ignored.exe"})), 1);
    EXPECT_EQ(send_copydata(relay, RELAUNCH_COPYDATA_ID + 1, encode_relaunch_payload("C:\\", {"ignored.exe"})), 1);
    // Bytes after the first NUL are not part of the payload.
    EXPECT_EQ(send_copydata(relay, RELAUNCH_COPYDATA_ID, "C:\\x|stop.exe|--probe-stop\0|tail"s), 1);

    EXPECT_EQ(primary.wait(), std::optional<DWORD>(0));
    const std::vector<std::string> lines = wintest::read_lines(primary_out);
    const std::vector<RelaunchRequest> got = relaunches_in(lines);
    ASSERT_EQ(got.size(), 2u) << wintest::read_file(primary_out);
    EXPECT_EQ(got[0].cwd, dir.utf8(L"launch d\u00e9j\u00e0"));
    const std::string probe = win32::to_utf8(wintest::probe_path().wstring()).value();
    EXPECT_EQ(got[0].args, (Args{probe, "guard-second", id, win32::to_utf8(second_out.wstring()).value(), "a", "b",
                                 "--autostarted"}));
    EXPECT_EQ(got[1].cwd, "C:\\x");
    EXPECT_EQ(got[1].args, (Args{"stop.exe", "--probe-stop"}));
    EXPECT_EQ(lines.back(), "released");

    // Released at exit: the relay window is gone, and a new launch becomes the primary.
    EXPECT_EQ(find_relay(id), nullptr);
    const HANDLE after = OpenMutexW(SYNCHRONIZE, FALSE, wide(id + "-sim").c_str());
    EXPECT_EQ(after, nullptr);
    if (after != nullptr) CloseHandle(after);
}

TEST(WinSingleInstance, InProcessPrimaryCallsBackAndReleases) {
    const std::string id = unique_id("inproc");
    std::vector<RelaunchRequest> calls;
    auto guard = acquire_single_instance(id, encode_relaunch_payload("C:\\", {"me.exe"}),
                                         [&](const Args& args, const std::string& cwd) { calls.push_back({cwd, args}); });
    ASSERT_TRUE(guard.ok()) << guard.error().message;
    EXPECT_EQ(guard->role(), SingleInstanceGuard::Role::Primary);
    const HWND relay = find_relay(id);
    ASSERT_NE(relay, nullptr);

    // Invalid UTF-8 and a payload without any NUL inside the bytes sent.
    EXPECT_EQ(send_copydata(relay, RELAUNCH_COPYDATA_ID, "D:\\\xFF|x.exe|y"s), 1);
    EXPECT_EQ(send_copydata(relay, 0x605, "ignored|x\0"s), 1);
    COPYDATASTRUCT empty{};
    empty.dwData = RELAUNCH_COPYDATA_ID;
    EXPECT_EQ(SendMessageW(relay, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].cwd, "D:\\\xEF\xBF\xBD");
    EXPECT_EQ(calls[0].args, (Args{"x.exe", "y"}));
    EXPECT_EQ(calls[1].cwd, "");
    EXPECT_TRUE(calls[1].args.empty());

    guard->release();
    EXPECT_EQ(find_relay(id), nullptr);
    // The names are free again: the next guard is a primary with a window of its own.
    auto again = acquire_single_instance(id, encode_relaunch_payload("", {}), [](const Args&, const std::string&) {});
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(again->role(), SingleInstanceGuard::Role::Primary);
    EXPECT_NE(find_relay(id), nullptr);
}

TEST(WinSingleInstance, LockWithoutRelayWindowMakesAFullInstance) {
    const std::string id = unique_id("norelay");
    // Another holder of the lock that offers no relay window.
    const HANDLE other = CreateMutexW(nullptr, TRUE, wide(id + "-sim").c_str());
    ASSERT_NE(other, nullptr);

    TempDir dir("corvane-si");
    const auto out = dir.path() / L"second.txt";
    Process second(wintest::probe_path(), {L"guard-second", wide(id), out.wstring()}, dir.path());
    ASSERT_TRUE(second.started()) << second.start_error();
    EXPECT_EQ(second.wait(), std::optional<DWORD>(0));
    EXPECT_EQ(wintest::read_lines(out), (Args{"role=unreachable"}));

    bool called = false;
    auto guard = acquire_single_instance(id, encode_relaunch_payload("", {"x"}),
                                         [&](const Args&, const std::string&) { called = true; });
    ASSERT_TRUE(guard.ok()) << guard.error().message;
    EXPECT_EQ(guard->role(), SingleInstanceGuard::Role::Unreachable);
    EXPECT_EQ(find_relay(id), nullptr);  // it opens no relay window of its own
    EXPECT_FALSE(called);
    ReleaseMutex(other);
    CloseHandle(other);
}

TEST(WinSingleInstance, CurrentPayloadCarriesThisProcess) {
    const RelaunchRequest r = decode_relaunch_payload(current_relaunch_payload());
    wchar_t cwd[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, cwd);
    EXPECT_EQ(r.cwd, win32::to_utf8(std::wstring(cwd, n)).value());
    ASSERT_FALSE(r.args.empty());
    EXPECT_NE(r.args[0].find("win_platform_tests"), std::string::npos) << r.args[0];
}

}  // namespace
}  // namespace corvane::platform
