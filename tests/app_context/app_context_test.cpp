// The assembled application context: what the configuration file says, the version, the default
// icon, the heap copy of the asset table, the permission table, and the build on a thread with a
// large stack.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_context/app_context.h"
#include "app_context/embedded_config.h"
#include "common/files.h"
#include "platform/big_stack_thread.h"
#include "util/build_info.h"

namespace corvane {
namespace {

using nlohmann::json;

// AssetTable holds views, so the stream and the entry are static and outlive every table returned
// here. The single entry decodes to an empty body, and the other two fields of the table stay
// empty.
AssetTable small_table() {
    static const uint8_t stream[] = {0x06};  // Brotli: an empty stream
    static const AssetEntry entries[] = {{"/index.html", stream}};
    return AssetTable{entries, {}, {}};
}

// What the program's configuration file says is what the context holds: every value of
// config/app.json, read here independently of the generator, arrives in AppConfig, its windows and
// the package information; keys the file leaves out keep the shell's defaults.
std::optional<double> optional_number(const json& object, const char* key) {
    // An absent key and a null value both give nothing. A value of another type makes get<double>
    // throw, which fails the test.
    if (!object.contains(key) || object[key].is_null()) return std::nullopt;
    return object[key].get<double>();
}

// Reads the hex pairs at offsets 1, 3 and 5, and at 7 when the text is nine characters long.
// Otherwise alpha is 0xff, so "#0f1419" gives {0x0f, 0x14, 0x19, 0xff}.
Rgba colour_of(const std::string& hex) {
    auto byte = [&](size_t at) { return static_cast<uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)); };
    return Rgba{byte(1), byte(3), byte(5), hex.size() == 9 ? byte(7) : uint8_t{0xff}};
}

WindowSettings window_of(const json& w) {
    // Starts from the shell's defaults, so every key the file leaves out keeps its default value.
    WindowSettings out;
    auto text = [&](const char* key, std::string& field) {
        if (w.contains(key)) field = w[key].get<std::string>();
    };
    auto flag = [&](const char* key, bool& field) {
        if (w.contains(key)) field = w[key].get<bool>();
    };
    text("label", out.label);
    text("title", out.title);
    text("url", out.url);
    if (w.contains("width")) out.width = w["width"].get<double>();
    if (w.contains("height")) out.height = w["height"].get<double>();
    out.min_width = optional_number(w, "minWidth");
    out.min_height = optional_number(w, "minHeight");
    out.max_width = optional_number(w, "maxWidth");
    out.max_height = optional_number(w, "maxHeight");
    out.x = optional_number(w, "x");
    out.y = optional_number(w, "y");
    // Maps each camelCase key of the file to its bool field. The loop below sets only the fields
    // whose keys are present.
    const std::pair<const char*, bool*> flags[] = {
        {"create", &out.create},           {"visible", &out.visible},
        {"focus", &out.focus},             {"focusable", &out.focusable},
        {"resizable", &out.resizable},     {"maximizable", &out.maximizable},
        {"minimizable", &out.minimizable}, {"closable", &out.closable},
        {"decorations", &out.decorations}, {"center", &out.center},
        {"maximized", &out.maximized},     {"fullscreen", &out.fullscreen},
        {"alwaysOnTop", &out.always_on_top}, {"alwaysOnBottom", &out.always_on_bottom},
        {"skipTaskbar", &out.skip_taskbar}, {"shadow", &out.shadow},
        {"transparent", &out.transparent}, {"dragDropEnabled", &out.drag_drop_enabled},
        {"zoomHotkeysEnabled", &out.zoom_hotkeys_enabled}};
    for (auto [key, field] : flags) flag(key, *field);
    // For these three keys a null value is treated the same as an absent key.
    if (w.contains("backgroundColor") && !w["backgroundColor"].is_null()) {
        out.background_color = colour_of(w["backgroundColor"].get<std::string>());
    }
    if (w.contains("devtools") && !w["devtools"].is_null()) out.devtools = w["devtools"].get<bool>();
    if (w.contains("theme") && !w["theme"].is_null()) out.theme = w["theme"].get<std::string>();
    return out;
}

TEST(AppContext, HoldsWhatTheConfigurationFileSays) {
    // The file is read at test time, so the values compared come from the source of truth and not
    // from the embedded copy.
    const json app = json::parse(tools::read_file(std::string(CORVANE_CONFIG_DIR) + "/app.json"));
    const AppContext ctx = build_app_context(small_table());

    EXPECT_EQ(ctx.config.product_name, app["productName"]);
    EXPECT_EQ(ctx.config.identifier, app["identifier"]);
    EXPECT_EQ(ctx.config.version, app["version"]);
    EXPECT_EQ(ctx.config.executable, app["executable"]);
    // A null policy in the file must come through as no policy, not as an empty string.
    if (app["security"]["csp"].is_null()) {
        EXPECT_EQ(ctx.config.content_security_policy, std::nullopt);
    } else {
        EXPECT_EQ(ctx.config.content_security_policy, app["security"]["csp"].get<std::string>());
    }
    EXPECT_EQ(ctx.config.freeze_prototype, app["security"]["freezePrototype"]);
    EXPECT_EQ(ctx.config.plugin_settings.size(), app["plugins"].size());
    EXPECT_EQ(ctx.config.frontend_dist, app["build"]["frontendDist"]);
    EXPECT_EQ(ctx.config.bundle_icons, app["bundle"]["icon"].get<std::vector<std::string>>());

    ASSERT_EQ(ctx.config.windows.size(), app["windows"].size());
    for (size_t i = 0; i < ctx.config.windows.size(); ++i) {
        // On a mismatch the window's JSON is printed, which shows which window differs.
        EXPECT_TRUE(ctx.config.windows[i] == window_of(app["windows"][i])) << app["windows"][i].dump();
    }

    const json& package = app["package"];
    EXPECT_EQ(ctx.package.name, package["name"]);
    // The package version is compared after parsing. value() throws when the file's version does
    // not parse, which ends the test with an error.
    EXPECT_EQ(ctx.package.version, parse_semver(package["version"].get<std::string>()).value());
    EXPECT_EQ(ctx.package.authors, package["authors"]);
    EXPECT_EQ(ctx.package.description, package["description"]);
    EXPECT_EQ(ctx.package.package_name, package["packageName"]);
}

// The version has one home, the project version of the build: the configuration (checked against
// it when the program is built) and the version that the program reports agree with it.
TEST(AppContext, VersionIsTheProgramsVersion) {
    const AppContext ctx = build_app_context(small_table());
    EXPECT_EQ(ctx.config.version, PROGRAM_VERSION);
    EXPECT_EQ(ctx.package.version, parse_semver(PROGRAM_VERSION).value());
}

TEST(AppContext, DefaultIconIsTheRingOnTheBackground) {
    const AppContext ctx = build_app_context(small_table());
    const Icon& icon = ctx.default_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    // 32 by 32 pixels at four bytes each is 4096 bytes.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Equal data pointers show that the context views the embedded pixels.
    EXPECT_EQ(icon.rgba.data(), embedded_default_icon().rgba.data());  // referenced, not copied
    auto pixel = [&](int x, int y) {
        // Rows come first at four bytes per pixel, so pixel (16, 6) starts at byte (6 * 32 + 16) *
        // 4 = 832.
        const uint8_t* p = &icon.rgba[(static_cast<size_t>(y) * 32 + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(16, 16), (Rgba{0x0f, 0x14, 0x19, 0xff}));  // centre: background
    EXPECT_EQ(pixel(16, 2), (Rgba{0x0f, 0x14, 0x19, 0xff}));   // outside the ring
    // On the ring (radius 78 of 256, stroke 30: about 8 to 11.5 pixels from the centre).
    for (auto [x, y] : {std::pair{16, 6}, std::pair{16, 26}, std::pair{6, 16}, std::pair{26, 16}}) {
        Rgba p = pixel(x, y);
        EXPECT_NEAR(p.r, 0x3f, 12) << x << "," << y;
        EXPECT_NEAR(p.g, 0xb6, 12) << x << "," << y;
        EXPECT_NEAR(p.b, 0xa8, 12) << x << "," << y;
        EXPECT_EQ(p.a, 0xff);
    }
    // The corner pixel only needs to be more than half transparent.
    EXPECT_LT(pixel(0, 0).a, 0x80);  // rounded corner
}

TEST(AppContext, KeepsAHeapCopyOfTheAssetTable) {
    AssetTable table = small_table();
    const AppContext ctx = build_app_context(table);
    ASSERT_TRUE(ctx.assets);
    // The table struct is copied to the heap, while its entries view still points at the same
    // static array.
    EXPECT_NE(ctx.assets.get(), &table);
    EXPECT_EQ(ctx.assets->entries.data(), table.entries.data());
    // The empty stream decodes to an empty string, which is a found body and not nothing.
    EXPECT_EQ(asset_lookup(*ctx.assets, "/index.html"), std::string());
}

TEST(AppContext, PermissionTableIsResolved) {
    const AppContext ctx = build_app_context(embedded_asset_table());
    // The context's table must equal a fresh resolution of the embedded permissions.
    EXPECT_EQ(ctx.permissions.allowed, resolve_permission_table(embedded_config().permissions).allowed);
    EXPECT_TRUE(check_command(ctx.permissions, "plugin:event|listen", {"alert", "alert", true, ""}).ok());
    EXPECT_TRUE(check_open_url(ctx.permissions, "https://corvane.example/", std::nullopt).ok());
}

TEST(AppContext, BuiltOnAThreadWithAnEightMebibyteStack) {
    std::optional<AppContext> slot;
    AssetTable table = embedded_asset_table();
    platform::BigStackOutcome outcome = platform::run_with_stack(
        8u << 20, [&] { run_build_app_context(slot, table); });
    // On failure the outcome's reason is printed.
    ASSERT_EQ(outcome.kind, platform::BigStackOutcome::Finished) << outcome.reason;
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->config.windows.at(0).label, "main");
    EXPECT_EQ(slot->assets->entries.data(), embedded_asset_table().entries.data());
}

}  // namespace
}  // namespace corvane
