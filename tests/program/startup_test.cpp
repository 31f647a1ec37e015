// The command-line rules of start-up and the Linux environment report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "app/command_line.h"
#include "platform/linux/os_release.h"
#include "platform/os_info.h"

namespace corvane {
namespace {

// Options count only as whole, exact, case-sensitive arguments: `--debug` takes the next argument
// whatever it is (even `--autostarted` or an empty string), the first `--debug` wins, a trailing
// one leaves the path unset, and `--debug=x` matches nothing.
TEST(CommandLine, OptionsAreWholeExactArguments) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> debug;
        bool autostarted;
    };
    // The first argument is parsed like the rest, as the `{"--debug", "first"}` case shows.
    const std::vector<Case> cases = {
        {{"corvane"}, std::nullopt, false},
        {{"corvane", "--debug", "/tmp/a.log"}, "/tmp/a.log", false},
        {{"corvane", "--debug"}, std::nullopt, false},
        {{"corvane", "--debug", "a.log", "--debug", "b.log"}, "a.log", false},
        {{"corvane", "--debug", "--autostarted"}, "--autostarted", true},
        {{"corvane", "--autostarted", "--debug", "x"}, "x", true},
        {{"corvane", "--DEBUG", "x", "--Autostarted"}, std::nullopt, false},
        {{"corvane", "--debug=x", "--autostarted=1"}, std::nullopt, false},
        {{"--debug", "first"}, "first", false},
        {{"corvane", "--debug", ""}, "", false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        // Brackets around each argument keep an empty one visible in the trace, as in
        // `[corvane][--debug][]`.
        SCOPED_TRACE(shown);
        const CommandLine parsed = parse_command_line(c.args);
        EXPECT_EQ(parsed.debug_path, c.debug);
        EXPECT_EQ(parsed.autostarted, c.autostarted);
    }
}

// The version comes from VERSION_ID, the type from NAME and the edition from VARIANT, each with
// quotes and backslash escapes removed; a missing or empty value reads as Unknown or <unknown>,
// and comments, blank lines, a trailing CR and malformed lines are passed over.
TEST(OsRelease, DetailLineFromFileText) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "environment: os-detail=12 (type=Debian GNU/Linux, edition=<unknown>, bitness=64-bit)"},
        {"NAME=Fedora Linux\nVERSION_ID=39\nVARIANT=\"Workstation Edition\"\n",
         "environment: os-detail=39 (type=Fedora Linux, edition=Workstation Edition, bitness=64-bit)"},
        {"# comment\n\nNAME='Arch Linux'\nBUILD_ID=rolling\n",
         "environment: os-detail=Unknown (type=Arch Linux, edition=<unknown>, bitness=64-bit)"},
        {"NAME=\"Say \\\"hi\\\"\"\r\nVERSION_ID=\r\nbroken line\n=x\n",
         "environment: os-detail=Unknown (type=Say \"hi\", edition=<unknown>, bitness=64-bit)"},
        {"", "environment: os-detail=Unknown (type=Unknown, edition=<unknown>, bitness=64-bit)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The bitness is passed in, so the expected line does not depend on the machine running
        // the test.
        EXPECT_EQ(platform::os_detail_line(platform::parse_os_release(c.text), "64-bit"), c.line);
    }
}

// These variables are process-wide, so each one set here is unset again before the test ends.
TEST(EnvironmentReport, ThreeLinesWithSessionValues) {
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "\xff\xfe", 1);
    const auto lines = platform::environment_report_lines(true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("environment: corvane v1.0.0 | os=linux arch=", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" | autostarted=true"), std::string::npos);
    EXPECT_EQ(lines[1].rfind("environment: os-detail=", 0), 0u);
    // The processor count is checked against the online-processor count on the same machine.
    EXPECT_EQ(lines[2], "environment: linux-session=x11 desktop=<unset> processors=" +
                            std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)));
    ::unsetenv("XDG_SESSION_TYPE");
    // Once unset, the session type reads as <unset>; false shows as autostarted=false.
    EXPECT_EQ(platform::environment_report_lines(false)[2].rfind("environment: linux-session=<unset> desktop=<unset>", 0), 0u);
    EXPECT_NE(platform::environment_report_lines(false)[0].find("autostarted=false"), std::string::npos);
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

}  // namespace
}  // namespace corvane
