// The environment report on Windows: the three lines' layout, the real system version and the
// "<unset>" rule of the environment variables.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

#include "platform/os_info.h"

namespace corvane::platform {
namespace {

// Sets (or, with nullptr, removes) an environment variable for the test's duration.
class EnvOverride {
public:
    EnvOverride(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t buffer[4096];
        const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
        had_ = n > 0 && n < 4096;
        if (had_) old_.assign(buffer, n);
        SetEnvironmentVariableW(name, value);
    }
    ~EnvOverride() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

private:
    const wchar_t* name_;
    bool had_ = false;
    std::wstring old_;
};

TEST(WinOsInfo, FirstLineCarriesTheBuildAndTheAutostartFlag) {
    EXPECT_EQ(environment_report_lines(true).at(0),
              "environment: corvane v1.0.0 | os=windows arch=x86_64 | autostarted=true");
    EXPECT_EQ(environment_report_lines(false).at(0),
              "environment: corvane v1.0.0 | os=windows arch=x86_64 | autostarted=false");
}

TEST(WinOsInfo, SecondLineHasTheRealVersionTypeEditionAndBitness) {
    const std::vector<std::string> lines = environment_report_lines(false);
    ASSERT_EQ(lines.size(), 3u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m,
                                 std::regex(R"(environment: os-detail=(\d+)\.(\d+)\.(\d+) \(type=Windows, )"
                                            R"(edition=(.+), bitness=64-bit\))")))
        << lines[1];
    // The same numbers as the kernel's shared data page, which no compatibility shim changes.
    const auto* shared = reinterpret_cast<const volatile ULONG*>(0x7FFE0000 + 0x26C);
    EXPECT_EQ(m[1].str(), std::to_string(shared[0])) << lines[1];
    EXPECT_EQ(m[2].str(), std::to_string(shared[1])) << lines[1];
    EXPECT_FALSE(m[4].str().empty());
}

TEST(WinOsInfo, ThirdLineReadsTheVariablesOrSaysUnset) {
    {
        EnvOverride session(L"SESSIONNAME", nullptr);
        EnvOverride cpus(L"NUMBER_OF_PROCESSORS", L"12");
        EnvOverride arch(L"PROCESSOR_ARCHITECTURE", L"AMD64");
        EXPECT_EQ(environment_report_lines(false).at(2),
                  "environment: windows-session=<unset> processors=12 proc-arch=AMD64");
    }
    {
        EnvOverride session(L"SESSIONNAME", L"Console");
        EnvOverride cpus(L"NUMBER_OF_PROCESSORS", nullptr);
        // An unpaired surrogate is not valid Unicode.
        const wchar_t broken[] = {L'A', static_cast<wchar_t>(0xD800), L'\0'};
        EnvOverride arch(L"PROCESSOR_ARCHITECTURE", broken);
        EXPECT_EQ(environment_report_lines(false).at(2),
                  "environment: windows-session=Console processors=<unset> proc-arch=<unset>");
    }
}

}  // namespace
}  // namespace corvane::platform
