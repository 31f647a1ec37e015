// The build generators refuse malformed input with a clear message (so a bad configuration or
// manifest fails the build) and accept the real and the fixture input.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "common/files.h"
#include "util/build_info.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct ToolRun {
    // -1 means that popen failed or that the child did not exit normally.
    int exit_code = -1;
    std::string output;  // standard output and error
};

// Wraps the text in single quotes for the shell and turns each quote into '\'' (close, escaped
// quote, reopen), so "it's" becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ToolRun run(const std::vector<std::string>& argv) {
    std::string cmd;
    for (const std::string& a : argv) cmd += quote(a) + " ";
    // Merges standard error into the pipe, so the tools' messages end up in output.
    cmd += "2>&1";
    ToolRun r;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
    int status = pclose(pipe);
    // A child killed by a signal has no exit status and counts as -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "corvane-gen-XXXXXX").string();
        // mkdtemp fills in the Xs inside pattern's own buffer, so pattern then names the directory
        // it created. On failure path_ stays empty.
        path_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    void write(const std::string& name, const std::string& content) const {
        // Creates parent directories so that names such as "web/pages/index.html" can be written.
        fs::create_directories((path_ / name).parent_path());
        // Binary mode writes the bytes unchanged, which the non-UTF-8 input below depends on.
        std::ofstream(path_ / name, std::ios::binary) << content;
    }

private:
    fs::path path_;
};

json load(const std::string& file) { return json::parse(tools::read_file(std::string(CORVANE_CONFIG_DIR) + "/" + file)); }

ToolRun run_embed_config(const TempDir& dir, const std::string& app_text, const std::string& permissions_text) {
    dir.write("app.json", app_text);
    dir.write("permissions.json", permissions_text);
    // Every run uses the real asset manifest and the program's version, so only the two JSON texts
    // differ between cases.
    return run({EMBED_CONFIG_TOOL, "--app", (dir / "app.json").string(), "--permissions",
                (dir / "permissions.json").string(), "--assets", CORVANE_ASSET_MANIFEST, "--expect-version",
                std::string(PROGRAM_VERSION), "--output", (dir / "out.cpp").string()});
}

TEST(EmbedConfig, AcceptsTheProgramsConfiguration) {
    TempDir dir;
    ToolRun r = run_embed_config(dir, load("app.json").dump(), load("permissions.json").dump());
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // A success must also produce a source that defines the accessor.
    EXPECT_NE(tools::read_file(dir / "out.cpp").find("const EmbeddedConfig& embedded_config()"), std::string::npos);
}

struct ConfigCase {
    const char* file;     // "app.json" or "permissions.json"
    const char* pointer;  // JSON pointer of the value to change
    json value;           // null with remove = true: delete the key
    bool remove;
    const char* message;  // expected in the tool's output
};

TEST(EmbedConfig, RefusesMalformedConfigurations) {
    // The "app" key is one that an opener scope entry does not accept. Appended to the real rows,
    // duplicate_row grants a command that the real file already grants, as the expected message
    // shows.
    json scope_entry_with_app = {{"url", "https://*"}, {"app", "firefox"}};
    json duplicate_row = {{"plugin", "event"}, {"grantedBy", {"x"}}, {"commands", {"listen"}}};
    // Each row changes one value of the real files. "400" is a string where a number belongs,
    // "widht" is a misspelt key, and "/allow/-" appends to the array.
    const ConfigCase cases[] = {
        {"app.json", "/windows/0/minWidth", "400", false, "app.json.windows[0].minWidth: expected a number"},
        {"app.json", "/windows/0/widht", 460, false, "app.json.windows[0].widht: unknown key"},
        {"app.json", "/windows/0/decorations", nullptr, true, "app.json.windows[0].decorations: missing"},
        {"app.json", "/windows/0/width", -1, false, "width: must be positive"},
        {"app.json", "/windows/0/maxWidth", 300, false, "minWidth: is larger than maxWidth"},
        {"app.json", "/windows/0/backgroundColor", "#0f141", false, "is not a colour"},
        {"app.json", "/windows/0/url", "nowhere.html", false, "'nowhere.html' is not a page of the asset manifest"},
        {"app.json", "/windows/0/theme", "blue", false, "theme: expected"},
        {"app.json", "/windows/0/label", "main window", false, "is not a window label"},
        {"app.json", "/windows", json::array(), false, "at least one window"},
        {"app.json", "/version", "1.0", false, "invalid version '1.0'"},
        {"app.json", "/version", "1.0.1", false, "differs from the project's"},
        {"app.json", "/package/version", "1.0.1", false, "differs from the version"},
        {"app.json", "/identifier", "corvane", false, "is not a reverse domain name"},
        {"app.json", "/security/freezePrototype", "no", false, "expected true or false"},
        {"app.json", "/bundle/icon", "icon.svg", false, "bundle.icon: expected an array"},
        {"permissions.json", "/windows/0", "ma[in", false, "invalid pattern 'ma[in'"},
        {"permissions.json", "/allow/-", duplicate_row, false, "'plugin:event|listen' is granted in two rows"},
        {"permissions.json", "/allow/0/commands/0", "Bundle-Type", false, "is not a command name"},
        {"permissions.json", "/allow/2/grantedBy", json::array(), false, "names no permission"},
        {"permissions.json", "/allow/0/plugin", "", false, "is not a plug-in name"},
        {"permissions.json", "/context", "somewhere", false, "expected \"local\" or \"remote\""},
        {"permissions.json", "/globalScopes/opener/allow/0", "mailto:*", false, "expected an object"},
        {"permissions.json", "/globalScopes/opener/allow/0", scope_entry_with_app, false, "app: unknown key"},
        {"permissions.json", "/globalScopes/opener/deny/-", json{{"url", "https://[x"}}, false, "invalid pattern"},
        {"permissions.json", "/appPermissions", nullptr, true, "appPermissions: missing"},
    };
    for (const ConfigCase& c : cases) {
        // Fresh copies for each case, so each run carries exactly one change.
        json app = load("app.json");
        json permissions = load("permissions.json");
        json& target = std::string(c.file) == "app.json" ? app : permissions;
        json::json_pointer pointer(c.pointer);
        if (c.remove) {
            // Removal erases the last token of the pointer from its parent object.
            target[pointer.parent_pointer()].erase(pointer.back());
        } else {
            // operator[] with a pointer creates missing keys, which is how "widht" gets added.
            target[pointer] = c.value;
        }
        TempDir dir;
        ToolRun r = run_embed_config(dir, app.dump(2), permissions.dump(2));
        EXPECT_NE(r.exit_code, 0) << c.pointer;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.pointer << ": " << r.output;
        // rfind from position 0 checks that the output begins with the tool's error prefix.
        EXPECT_EQ(r.output.rfind("embed_config: error: ", 0), 0u) << r.output;
        // A refused configuration must leave no output file behind.
        EXPECT_FALSE(fs::exists(dir / "out.cpp")) << c.pointer;
    }
}

TEST(EmbedConfig, RefusesBrokenJson) {
    TempDir dir;
    // Truncated JSON, stopping after the first member.
    ToolRun r = run_embed_config(dir, "{\"productName\": \"Corvane\",", load("permissions.json").dump());
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.output.find("app.json: malformed JSON"), std::string::npos) << r.output;
}

ToolRun run_embed_assets(const TempDir& dir, const std::string& site = "https://site.test",
                     const std::string& function = "table", const std::vector<std::string>& extra = {}) {
    // The manifest sits in web/ so that its sources resolve relative to it, and the depfile lands
    // beside out.cpp.
    std::vector<std::string> argv = {EMBED_ASSETS_TOOL, "--manifest", (dir / "web/assets.json").string(), "--site-url",
                                     site, "--output", (dir / "out.cpp").string(), "--function", function,
                                     "--depfile", (dir / "out.d").string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run(argv);
}

TEST(EmbedAssets, WritesTheTableAndItsDependencies) {
    TempDir dir;
    dir.write("web/assets.json", R"([{"path": "/index.html", "source": "pages/index.html"},
                                     {"path": "/assets/a.js", "source": "a.js"}])");
    dir.write("web/pages/index.html", "<a href=\"@CORVANE_SITE_URL@/x\">@CORVANE_SITE_URL@</a>");
    dir.write("web/a.js", "export {};");
    ToolRun r = run_embed_assets(dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::string cpp = tools::read_file(dir / "out.cpp");
    EXPECT_NE(cpp.find("AssetTable table()"), std::string::npos);
    EXPECT_NE(cpp.find("// /index.html: 51 plain bytes"), std::string::npos) << cpp.substr(0, 600);
    std::string dep = tools::read_file(dir / "out.d");
    // The depfile must list both sources and the manifest, so that a change to any of them reruns
    // the generator.
    EXPECT_NE(dep.find("web/pages/index.html"), std::string::npos) << dep;
    EXPECT_NE(dep.find("web/a.js"), std::string::npos) << dep;
    EXPECT_NE(dep.find("web/assets.json"), std::string::npos) << dep;
}

TEST(EmbedAssets, RefusesBadManifestsAndInputs) {
    struct Case {
        const char* what;
        const char* manifest;
        std::string site;
        std::string function;
        const char* message;
    };
    const std::string site = "https://site.test";
    const Case cases[] = {
        {"not an array", R"({"path": "/a.js"})", site, "table", "expected a non-empty array"},
        {"empty", "[]", site, "table", "expected a non-empty array"},
        {"broken JSON", R"([{"path": "/a.js", )", site, "table", "malformed JSON"},
        {"no source", R"([{"path": "/a.js"}])", site, "table", "source: missing"},
        {"extra key", R"([{"path": "/a.js", "source": "a.js", "type": "js"}])", site, "table", "type: unknown key"},
        {"relative path", R"([{"path": "a.js", "source": "a.js"}])", site, "table", "is not a clean absolute path"},
        {"dot-dot path", R"([{"path": "/x/../a.js", "source": "a.js"}])", site, "table", "is not a clean absolute path"},
        {"doubled path", R"([{"path": "/a.js", "source": "a.js"}, {"path": "/a.js", "source": "a.js"}])", site,
         "table", "'/a.js' is listed twice"},
        {"missing file", R"([{"path": "/b.js", "source": "b.js"}])", site, "table", "cannot read"},
        {"not UTF-8", R"([{"path": "/bin.js", "source": "bin.js"}])", site, "table", "not UTF-8 text"},
        {"site with trailing slash", R"([{"path": "/a.js", "source": "a.js"}])", "https://site.test/", "table",
         "site URL"},
        {"site with a quote", R"([{"path": "/a.js", "source": "a.js"}])", "https://site.test\"onload=", "table",
         "site URL"},
        {"site of another scheme", R"([{"path": "/a.js", "source": "a.js"}])", "javascript:alert(1)", "table",
         "site URL"},
        {"bad function name", R"([{"path": "/a.js", "source": "a.js"}])", site, "my-table", "is not a C++ name"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("web/assets.json", c.manifest);
        // Every case writes the same two sources, whether or not its manifest names them.
        dir.write("web/a.js", "export {};");
        // The length argument keeps the NUL byte. 0xFF cannot lead any UTF-8 sequence.
        dir.write("web/bin.js", std::string("\xff\xfe\x00", 3));
        ToolRun r = run_embed_assets(dir, c.site, c.function);
        EXPECT_NE(r.exit_code, 0) << c.what;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
        EXPECT_FALSE(fs::exists(dir / "out.cpp")) << c.what;
    }
}

// The timer's defaults reach the pages as minutes and seconds; a token without a value, or a default
// that is not whole minutes, stops the build.
TEST(EmbedAssets, FillsTheTimerDefaultsOrRefuses) {
    const std::string page = "<input value=\"@CORVANE_DEFAULT_ACTIVE_MIN@\"><input value=\"@CORVANE_DEFAULT_IDLE_MIN@\">"
                             "@CORVANE_DEFAULT_IDLE_SECS@";
    // 3000 seconds is 50 minutes and 240 seconds is 4 minutes. The filled page is 18 + 17 + 3 = 38
    // bytes.
    const std::vector<std::string> defaults = {"--default-active-secs", "3000", "--default-idle-secs", "240"};
    {
        TempDir dir;
        dir.write("web/assets.json", R"([{"path": "/index.html", "source": "index.html"}])");
        dir.write("web/index.html", page);
        ToolRun r = run_embed_assets(dir, "https://site.test", "table", defaults);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        // <input value="50"><input value="4">240
        EXPECT_NE(tools::read_file(dir / "out.cpp").find("// /index.html: 38 plain bytes"), std::string::npos);
    }
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        const char* message;
    };
    const Case cases[] = {
        {"no defaults given", {}, "index.html: no value for the token '@CORVANE_DEFAULT_ACTIVE_MIN@'"},
        {"only one given", {"--default-active-secs", "2700"}, "go together"},
        {"not whole minutes", {"--default-active-secs", "2710", "--default-idle-secs", "180"}, "'2710' is not"},
        {"zero", {"--default-active-secs", "2700", "--default-idle-secs", "0"}, "'0' is not"},
        {"not a number", {"--default-active-secs", "45m", "--default-idle-secs", "180"}, "'45m' is not"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("web/assets.json", R"([{"path": "/index.html", "source": "index.html"}])");
        dir.write("web/index.html", page);
        ToolRun r = run_embed_assets(dir, "https://site.test", "table", c.extra);
        EXPECT_NE(r.exit_code, 0) << c.what;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
        EXPECT_FALSE(fs::exists(dir / "out.cpp")) << c.what;
    }
}

TEST(EmbedIcon, RefusesAnImageOfTheWrongSize) {
    TempDir dir;
    // The rendered icon is 32x32, so asking for 16 must be refused.
    ToolRun wrong = run({EMBED_ICON_TOOL, "--png", CORVANE_RENDERED_ICON, "--size", "16", "--output",
                     (dir / "icon.cpp").string(), "--function", "icon"});
    EXPECT_NE(wrong.exit_code, 0);
    EXPECT_NE(wrong.output.find("32x32 pixels, expected 16x16"), std::string::npos) << wrong.output;
    dir.write("not.png", "not a PNG");
    ToolRun garbage = run({EMBED_ICON_TOOL, "--png", (dir / "not.png").string(), "--size", "32", "--output",
                       (dir / "icon.cpp").string(), "--function", "icon"});
    EXPECT_NE(garbage.exit_code, 0);
    // A refused image must leave no output file.
    EXPECT_FALSE(fs::exists(dir / "icon.cpp"));
    ToolRun right = run({EMBED_ICON_TOOL, "--png", CORVANE_RENDERED_ICON, "--size", "32", "--output",
                     (dir / "icon.cpp").string(), "--function", "icon"});
    // The same image at its real size succeeds.
    EXPECT_EQ(right.exit_code, 0) << right.output;
}

}  // namespace
}  // namespace corvane
