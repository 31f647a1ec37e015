// The small Win32 services under Wine: the idle-time query and its 32-bit wrap, the roaming data
// folder, the append-only shared debug file and the big-stack thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/append_file.h"
#include "platform/big_stack_thread.h"
#include "platform/data_dir.h"
#include "platform/idle_time.h"
#include "platform/windows/idle_ticks.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// The tick counter is 32 bits, so the idle time is the unsigned difference modulo 2^32. For
// example, last input at 0xFFFFFF00 and now at 0x00000100 gives 0x100 + 0x100 = 0x200.
TEST(WinIdle, DifferenceIsTakenModulo2To32) {
    struct Case {
        uint32_t last_input, now, want;
    };
    const Case cases[] = {
        {1000, 1000, 0},
        {1000, 181'000, 180'000},
        {0xFFFFFF00u, 0x00000100u, 0x200u},  // the counter wrapped between the readings
        {0xFFFFFFFFu, 0u, 1u},
        {0u, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::idle_millis_between(c.last_input, c.now), c.want) << c.last_input << " " << c.now;
    }
}

// The 1000 ms of slack on the bound allows for the idle query and GetTickCount64 being read at
// slightly different moments.
TEST(WinIdle, QueryWorksUnderTheSessionAndNamesItsSource) {
    const Result<uint64_t> idle = query_idle_millis();
    ASSERT_TRUE(idle.ok()) << idle.error().message;
    // No user input ever reached this session; the idle time is at most the time since start.
    EXPECT_LE(*idle, static_cast<uint64_t>(GetTickCount64()) + 1000);
    EXPECT_STREQ(idle_source_name(), "GetLastInputInfo");
}

TEST(WinDataDir, IsTheRoamingFolderJoinedWithTheIdentifier) {
    const Result<fs::path> dir = app_data_dir("com.corvane.app");
    ASSERT_TRUE(dir.ok()) << dir.error().message;
    EXPECT_EQ(dir->filename().wstring(), L"com.corvane.app");
    EXPECT_TRUE(dir->is_absolute());
    wchar_t appdata[MAX_PATH * 4];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH * 4);
    ASSERT_GT(n, 0u);
    // Both sides are lexically normalised, so a trailing separator or a "." piece in APPDATA does
    // not break the comparison.
    EXPECT_EQ(fs::path(appdata).lexically_normal(), dir->parent_path().lexically_normal());
    EXPECT_TRUE(fs::is_directory(dir->parent_path()));
}

// Each process gets its own temporary folder, so runs in parallel do not collide. TearDown removes
// it through an error_code, so a failed clean-up never throws out of the test.
class WinAppendFile : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, tmp), 0u);
        dir_ = fs::path(tmp) / ("corvane-append-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // open_append_file takes a UTF-8 path, so names are built as wide paths and converted.
    // read_all converts back to open the same file.
    std::string path_of(const std::wstring& name) { return win32::to_utf8((dir_ / name).wstring()).value(); }
    static std::string read_all(const std::string& path) {
        std::ifstream in(fs::path(win32::to_wide(path).value()), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(WinAppendFile, KeepsContentAndInterleavesWholeWritesOfTwoOpeners) {
    // A non-ASCII name checks the UTF-8 to UTF-16 conversion of the path.
    const std::string path = path_of(L"d\u00e9bug.log");
    { std::ofstream(fs::path(win32::to_wide(path).value()), std::ios::binary) << "old\n"; }
    Result<AppendFile> a = open_append_file(path);
    ASSERT_TRUE(a.ok()) << a.error().message;
    Result<AppendFile> b = open_append_file(path);  // a second instance opening the same file
    ASSERT_TRUE(b.ok()) << b.error().message;
    EXPECT_TRUE(append_to_file(*a, "one\n"));
    EXPECT_TRUE(append_to_file(*b, "two\n"));
    EXPECT_TRUE(append_to_file(*a, "three\n"));
    // The old content stays first, which shows that opening does not truncate. The writes from the
    // two handles appear whole and in call order.
    EXPECT_EQ(read_all(path), "old\none\ntwo\nthree\n");
}

TEST_F(WinAppendFile, OthersMayReadRenameAndDeleteWhileItIsOpen) {
    const std::string path = path_of(L"shared.log");
    Result<AppendFile> f = open_append_file(path);
    ASSERT_TRUE(f.ok()) << f.error().message;
    ASSERT_TRUE(append_to_file(*f, "line\n"));
    const std::wstring wide = win32::to_wide(path).value();
    // Opening for writing here only succeeds if the append handle shares reading and writing. The
    // rename and delete below also require it to share deletion.
    const HANDLE reader = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    const std::wstring renamed = (dir_ / L"renamed.log").wstring();
    EXPECT_TRUE(MoveFileW(wide.c_str(), renamed.c_str())) << GetLastError();
    // The append still succeeds after the rename because it writes through the handle, not the
    // path.
    EXPECT_TRUE(append_to_file(*f, "after rename\n"));
    EXPECT_TRUE(DeleteFileW(renamed.c_str())) << GetLastError();
}

TEST_F(WinAppendFile, MissingFolderFailsWithTheSystemReason) {
    const std::string path = path_of(L"no-such-folder\\x.log");
    const Result<AppendFile> f = open_append_file(path);
    ASSERT_FALSE(f.ok());
    EXPECT_FALSE(f.error().message.empty());
    // A failed open leaves the missing folder uncreated.
    EXPECT_FALSE(fs::exists(dir_ / L"no-such-folder"));
}

TEST(WinBigStack, RunsTheBodyOnAThreadWithTheRequestedStack) {
    std::atomic<bool> ran{false};
    DWORD body_thread = 0;
    // 8'388'608 bytes is 8 MiB, the stack size the body thread is asked to get.
    const BigStackOutcome out = run_with_stack(8'388'608, [&] {
        // Uses about 6 MiB of stack, more than the 1 MiB default of a Windows thread.
        volatile char big[6 * 1024 * 1024];
        big[0] = 1;
        big[sizeof big - 1] = 2;
        body_thread = GetCurrentThreadId();
        ULONG_PTR low = 0, high = 0;
        // GetCurrentThreadStackLimits gives the reserved range of the calling thread's stack, so
        // high minus low is the size actually granted.
        GetCurrentThreadStackLimits(&low, &high);
        EXPECT_GE(high - low, 8'388'608u);
        // The array is volatile, so its writes and reads are kept and the 6 MiB really is touched
        // on the stack.
        ran = big[0] + big[sizeof big - 1] == 3;
    });
    EXPECT_EQ(out.kind, BigStackOutcome::Finished) << out.reason;
    EXPECT_TRUE(ran);
    // The body ran on a thread other than the caller's, which is the one given the large stack.
    EXPECT_NE(body_thread, GetCurrentThreadId());
}

TEST(WinBigStack, AnEscapingExceptionIsReportedAsAFailedBody) {
    // The message of an exception escaping the body comes back as the outcome's reason.
    const BigStackOutcome out = run_with_stack(8'388'608, [] { throw std::runtime_error("context build failed"); });
    EXPECT_EQ(out.kind, BigStackOutcome::BodyFailed);
    EXPECT_EQ(out.reason, "context build failed");
}

TEST(WinBigStack, AnImpossibleStackIsReportedWithTheSystemReason) {
    // 1 << 46 bytes is 64 TiB, a size no thread stack can get, so creating the thread fails and
    // the outcome carries the system's reason.
    const BigStackOutcome out = run_with_stack(static_cast<std::size_t>(1) << 46, [] {});
    EXPECT_EQ(out.kind, BigStackOutcome::ThreadNotCreated);
    EXPECT_FALSE(out.reason.empty());
}

}  // namespace
}  // namespace corvane::platform
