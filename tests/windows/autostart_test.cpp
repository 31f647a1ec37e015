// The autostart entry in the real registry of the Wine prefix: the raw types and bytes written, the
// table that reads the entry back, and the errors of disable. Each test uses an entry name of its
// own and removes what it wrote.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/autostart.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {
namespace {

const wchar_t kRun[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kApproved[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::wstring wide(const std::string& s) { return win32::to_wide(s).value(); }

struct RawValue {
    bool present = false;
    DWORD type = 0;
    std::string bytes;
};

RawValue read_raw(const wchar_t* key, const std::string& name) {
    RawValue v;
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return v;
    DWORD size = 0;
    if (RegQueryValueExW(k, wide(name).c_str(), nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        v.bytes.resize(size);
        v.present = RegQueryValueExW(k, wide(name).c_str(), nullptr, &v.type, reinterpret_cast<BYTE*>(v.bytes.data()),
                                     &size) == ERROR_SUCCESS;
        v.bytes.resize(size);
    }
    RegCloseKey(k);
    return v;
}

void write_raw(const wchar_t* key, const std::string& name, DWORD type, const std::string& bytes) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(k, wide(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

void delete_raw(const wchar_t* key, const std::string& name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
    RegDeleteValueW(k, wide(name).c_str());
    RegCloseKey(k);
}

std::string utf16_bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

class WinAutostart : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = "CorvaneTest" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                std::to_string(GetCurrentProcessId());
    }
    void TearDown() override {
        delete_raw(kRun, name_);
        delete_raw(kApproved, name_);
    }
    std::string name_;
};

TEST_F(WinAutostart, EnableWritesTheRunValueAndTheApprovalWhenItsKeyExists) {
    // Without the StartupApproved key: only the Run value, and success.
    RegDeleteKeyW(HKEY_CURRENT_USER, kApproved);
    const std::string exe = "C:\\Program Files\\Corvane\\corvane.exe";
    ASSERT_TRUE(autostart_enable(name_, exe, {"--autostarted"}).ok());
    const RawValue run = read_raw(kRun, name_);
    ASSERT_TRUE(run.present);
    EXPECT_EQ(run.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(run.bytes, utf16_bytes(L"\"C:\\Program Files\\Corvane\\corvane.exe\" --autostarted"));  // NUL counted
    EXPECT_FALSE(read_raw(kApproved, name_).present);
    HKEY probe = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kApproved, 0, KEY_QUERY_VALUE, &probe), ERROR_SUCCESS)
        << "enable must not create the StartupApproved key";
    EXPECT_EQ(autostart_is_enabled(name_).value(), true);

    // With the key (the user switched the entry off): enable rewrites the value to "on".
    write_raw(kApproved, name_, REG_BINARY, std::string("\x03\x00\x00\x00\x11\x22\x33\x44\x55\x66\x77\x01", 12));
    EXPECT_EQ(autostart_is_enabled(name_).value(), false);
    ASSERT_TRUE(autostart_enable(name_, "C:\\d\u00e9j\u00e0\\c.exe", {"--autostarted"}).ok());
    const RawValue approved = read_raw(kApproved, name_);
    ASSERT_TRUE(approved.present);
    EXPECT_EQ(approved.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(approved.bytes, std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(read_raw(kRun, name_).bytes, utf16_bytes(L"\"C:\\d\u00e9j\u00e0\\c.exe\" --autostarted"));
    EXPECT_EQ(autostart_is_enabled(name_).value(), true);
}

TEST_F(WinAutostart, DisableDeletesOnlyTheRunValueAndFailsWithoutOne) {
    write_raw(kApproved, name_, REG_BINARY, std::string(12, '\0'));
    ASSERT_TRUE(autostart_enable(name_, "C:\\c.exe", {"--autostarted"}).ok());
    ASSERT_TRUE(autostart_disable(name_).ok());
    EXPECT_FALSE(read_raw(kRun, name_).present);
    EXPECT_TRUE(read_raw(kApproved, name_).present);
    EXPECT_EQ(autostart_is_enabled(name_).value(), false);

    const Status again = autostart_disable(name_);
    ASSERT_FALSE(again.ok());
    EXPECT_FALSE(again.error().message.empty());
}

TEST_F(WinAutostart, IsEnabledReadsTheEntryByTheTable) {
    const std::string text = utf16_bytes(L"\"C:\\edited by hand.exe\" --other");
    const std::string zero12(12, '\0');
    struct Case {
        const char* name;
        bool run_present;
        DWORD run_type;
        std::string run_bytes;
        bool approved_present;  // value under an existing key
        std::string approved;
        bool want;
    };
    const Case cases[] = {
        {"no Run value", false, 0, "", true, zero12, false},
        {"Run value of a non-text type", true, REG_DWORD, std::string("\x01\0\0\0", 4), true, zero12, false},
        {"Run value binary", true, REG_BINARY, text, false, "", false},
        {"text, no approval value", true, REG_SZ, text, false, "", true},
        {"expandable text", true, REG_EXPAND_SZ, text, false, "", true},
        {"multi text", true, REG_MULTI_SZ, text + std::string(2, '\0'), false, "", true},
        {"approval shorter than 8 bytes", true, REG_SZ, text, true, std::string("\x03\x01\x01", 3), true},
        {"approval tail all zero, first byte not examined", true, REG_SZ, text, true,
         std::string("\x03\x09\x09\x09\0\0\0\0\0\0\0\0", 12), true},
        {"approval of exactly 8 zero bytes", true, REG_SZ, text, true, std::string(8, '\0'), true},
        {"non-zero byte in the tail", true, REG_SZ, text, true, std::string("\x02\0\0\0\0\0\0\0\0\0\0\x01", 12), false},
        {"non-zero first byte of the tail", true, REG_SZ, text, true, std::string("\x02\0\0\0\x01\0\0\0\0\0\0\0", 12),
         false},
    };
    for (const Case& c : cases) {
        delete_raw(kRun, name_);
        delete_raw(kApproved, name_);
        if (c.run_present) write_raw(kRun, name_, c.run_type, c.run_bytes);
        if (c.approved_present) write_raw(kApproved, name_, REG_BINARY, c.approved);
        const Result<bool> got = autostart_is_enabled(name_);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message;
        EXPECT_EQ(*got, c.want) << c.name;
    }
}

TEST_F(WinAutostart, ArgumentsAreJoinedBySingleBlanks) {
    ASSERT_TRUE(autostart_enable(name_, "C:\\c.exe", {"--autostarted", "--debug", "C:\\log.txt"}).ok());
    EXPECT_EQ(read_raw(kRun, name_).bytes, utf16_bytes(L"\"C:\\c.exe\" --autostarted --debug C:\\log.txt"));
}

}  // namespace
}  // namespace corvane::platform
