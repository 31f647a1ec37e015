// The autostart flag: the exact-match rule over a list of arguments (the rule of start-up, which
// was_autostarted applies to the command line it reads), and the real command line of this test
// process, read afresh (ctest runs one case a second time with "--autostarted" appended and
// CORVANE_EXPECT_AUTOSTARTED=1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app_commands.h"
#include "app/command_line.h"
#include "platform/command_line.h"

namespace corvane::commands {
namespace {

TEST(AutostartedFlag, MatchesOnlyTheWholeArgument) {
    struct Case {
        std::vector<std::string> args;
        bool flag;
    };
    const Case cases[] = {
        {{}, false},
        {{"corvane"}, false},
        {{"corvane", "--autostarted"}, true},
        {{"corvane", "--debug", "x.log", "--autostarted", "--other"}, true},
        {{"--autostarted"}, true},  // even in the program path's place
        {{"corvane", "--AUTOSTARTED"}, false},
        {{"corvane", "--autostarted=1"}, false},
        {{"corvane", " --autostarted"}, false},
        {{"corvane", "-autostarted"}, false},
        {{"corvane", std::string("--autostarted\0", 14)}, false},
        {{"corvane", "--autostarted\xff"}, false},
        {{"corvane", "\xff\xfe", "--autostarted"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_command_line(c.args).autostarted, c.flag) << ::testing::PrintToString(c.args);
    }
}

TEST(ProcessArguments, ReadsThisProcessCommandLine) {
    const auto args = platform::process_arguments();
    ASSERT_TRUE(args) << args.error().message;
    ASSERT_FALSE(args->empty());
    EXPECT_EQ(std::filesystem::path((*args)[0]).filename(), "commands_tests");
    const char* expect = std::getenv("CORVANE_EXPECT_AUTOSTARTED");
    const bool flagged = expect != nullptr && std::string(expect) == "1";
    EXPECT_EQ(was_autostarted(), flagged ? "true" : "false");
}

}  // namespace
}  // namespace corvane::commands
