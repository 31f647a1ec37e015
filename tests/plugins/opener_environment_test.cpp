// The opener's launches get the environment the user gave the program: the engine's settings,
// which the program sets in its own process, do not reach the handler, while a variable the user
// set (also one of the engine's names) does. The handler is a probe installed in temporary XDG
// folders as the default for a scheme of this test's own, and writes out its environment. GIO reads
// those folders once per process, so this file holds one test and runs in its own executable.
#include <algorithm>
#include <cstdlib>

#include "app_context/app_context.h"
#include "shell/gtk/engine_environment.h"
#include "shell/plugins/opener_plugin.h"
#include "test_app.h"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;

class OpenerEnvironmentTest : public test::TempXdg {
protected:
    void SetUp() override {
        TempXdg::SetUp();
        record = root / "environment.txt";
        // Written under another name and renamed, so that the test never reads half a list.
        const std::string part = record.string() + ".part";
        test::install_scheme_handler(root, "corvane-test-probe", "Environment probe",
                                     "env > '" + part + "' && mv '" + part + "' '" + record.string() + "'\n",
                                     {"x-corvane-probe"});
    }

    // The probe's environment, one NAME=value a line.
    std::vector<std::string> probe_environment() const {
        std::vector<std::string> lines;
        std::istringstream in(test::read_text(record));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path record;
};

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool names(const std::vector<std::string>& lines, const std::string& name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(name + "=", 0) == 0; });
}

TEST_F(OpenerEnvironmentTest, TheHandlerGetsTheUsersEnvironmentWithoutTheEngineSettings) {
    // The user chose GL for GDK and set a variable of their own; the other engine names are unset.
    ::setenv("GDK_GL", "gles", 1);
    ::setenv("CORVANE_PROBE_USER_VALUE", "kept", 1);
    ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    ::unsetenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR");
    apply_engine_environment();
    // The program itself runs with the engine's settings, and with the user's choice.
    ASSERT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    ASSERT_STREQ(std::getenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR"), "1");
    ASSERT_STREQ(std::getenv("GDK_GL"), "gles");

    test::TestApp ctx;
    AppContext context;
    context.permissions.global_scopes["opener"] = UrlScope{{"x-corvane-probe:*"}, {}};
    Plugin opener = make_opener_plugin();
    ASSERT_TRUE(opener.setup(ctx.handle, context).ok());
    auto reply = test::invoke(opener, ctx.handle, "open_url", {{"url", "x-corvane-probe:environment"}});
    ASSERT_TRUE(reply.ok) << reply.value;
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(record); })) << "the probe never ran";

    const std::vector<std::string> seen = probe_environment();
    EXPECT_TRUE(has_line(seen, "GDK_GL=gles"));
    EXPECT_TRUE(has_line(seen, "CORVANE_PROBE_USER_VALUE=kept"));
    EXPECT_TRUE(has_line(seen, "XDG_DATA_HOME=" + (root / "data").string()));
    EXPECT_FALSE(names(seen, "WEBKIT_DISABLE_DMABUF_RENDERER"));
    EXPECT_FALSE(names(seen, "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR"));
}

}  // namespace
}  // namespace corvane::shell
