// The opener with the real desktop: a default handler for https (and ftp) installed in temporary XDG
// folders, whose command records the address it was given. GIO reads those folders once per
// process, so this file holds one test and runs in its own executable.
#include <sys/stat.h>

#include "shell/plugins/opener_plugin.h"
#include "opener_test.h"
#include "test_app.h"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class OpenerGioTest : public test::TempXdg {
protected:
    void SetUp() override {
        TempXdg::SetUp();
        record = root / "opened.txt";
        test::install_scheme_handler(root, "corvane-test-recorder", "Address recorder",
                                     "printf '%s\\n' \"$1\" >> '" + record.string() + "'\n", {"https", "ftp"});
    }

    std::vector<std::string> recorded() const {
        std::vector<std::string> lines;
        std::istringstream in(test::read_text(record));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path record;
};

TEST_F(OpenerGioTest, AllowedAddressReachesTheDefaultHandlerAsOneArgument) {
    test::TestApp ctx;
    Plugin opener = make_opener_plugin();
    ASSERT_TRUE(opener.setup(ctx.handle, test::opener_context()).ok());

    // Shell syntax in the address stays text: no shell runs between us and the handler.
    const std::string url = "https://corvane.example/help?q=a&x=$(touch${IFS}pwned)`touch${IFS}pwned`";
    auto reply = test::invoke(opener, ctx.handle, "open_url", {{"url", url}});
    ASSERT_TRUE(reply.ok) << reply.value;
    ASSERT_TRUE(test::wait_until([&] { return !recorded().empty(); })) << "the handler never ran";
    EXPECT_EQ(recorded(), std::vector<std::string>{url});
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(root / "pwned"));

    // ftp has a handler too, but the scope refuses it before the desktop is asked.
    reply = test::invoke(opener, ctx.handle, "open_url", {{"url", "ftp://example.org/file"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, json("Not allowed to open url ftp://example.org/file"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(recorded(), std::vector<std::string>{url});
}

}  // namespace
}  // namespace corvane::shell
