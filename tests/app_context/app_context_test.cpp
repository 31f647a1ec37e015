// The assembled application context: identity, the main window, security, package information,
// the default icon, the heap copy of the asset table, the permission table, and the build on a
// thread with a large stack.
#include <gtest/gtest.h>

#include "app_context/app_context.h"
#include "platform/big_stack_thread.h"

namespace corvane {
namespace {

AssetTable small_table() {
    static const uint8_t stream[] = {0x06};  // Brotli: an empty stream
    static const AssetEntry entries[] = {{"/index.html", stream}};
    return AssetTable{entries, {}, {}};
}

TEST(AppContext, IdentitySecurityAndPlugIns) {
    const AppContext ctx = build_app_context(small_table());
    EXPECT_EQ(ctx.config.product_name, "Corvane");
    EXPECT_EQ(ctx.config.identifier, "com.corvane.app");
    EXPECT_EQ(ctx.config.version, "1.0.0");
    EXPECT_EQ(ctx.config.version, CORVANE_PROJECT_VERSION);
    EXPECT_EQ(ctx.config.executable, "corvane");
    EXPECT_EQ(ctx.config.content_security_policy, std::nullopt);
    EXPECT_FALSE(ctx.config.freeze_prototype);
    EXPECT_TRUE(ctx.config.plugin_settings.empty());
    EXPECT_EQ(ctx.config.frontend_dist, "../web");
    EXPECT_EQ(ctx.config.bundle_icons, std::vector<std::string>{"../assets/icon.svg"});
}

TEST(AppContext, TheOneWindowIsMain) {
    const AppContext ctx = build_app_context(small_table());
    ASSERT_EQ(ctx.config.windows.size(), 1u);
    const WindowSettings& w = ctx.config.windows[0];
    // What the configuration sets.
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Corvane");
    EXPECT_EQ(w.width, 460);
    EXPECT_EQ(w.height, 600);
    EXPECT_EQ(w.min_width, 400);
    EXPECT_EQ(w.min_height, 460);
    EXPECT_FALSE(w.decorations);
    EXPECT_EQ(w.background_color, (Rgba{0x0f, 0x14, 0x19, 0xff}));
    // What it leaves at the shell's defaults and relies on.
    EXPECT_EQ(w.url, "index.html");
    const std::pair<const char*, bool> flags[] = {
        {"create", w.create},           {"visible", w.visible},         {"focus", w.focus},
        {"focusable", w.focusable},     {"resizable", w.resizable},     {"maximizable", w.maximizable},
        {"minimizable", w.minimizable}, {"closable", w.closable},       {"shadow", w.shadow},
        {"dragDropEnabled", w.drag_drop_enabled}};
    for (auto [name, on] : flags) EXPECT_TRUE(on) << name;
    const std::pair<const char*, bool> off[] = {
        {"center", w.center},           {"maximized", w.maximized},     {"fullscreen", w.fullscreen},
        {"alwaysOnTop", w.always_on_top}, {"alwaysOnBottom", w.always_on_bottom},
        {"skipTaskbar", w.skip_taskbar}, {"transparent", w.transparent},
        {"zoomHotkeysEnabled", w.zoom_hotkeys_enabled}};
    for (auto [name, on] : off) EXPECT_FALSE(on) << name;
    EXPECT_EQ(w.x, std::nullopt);
    EXPECT_EQ(w.y, std::nullopt);
    EXPECT_EQ(w.max_width, std::nullopt);
    EXPECT_EQ(w.max_height, std::nullopt);
    EXPECT_EQ(w.devtools, std::nullopt);
    EXPECT_EQ(w.theme, std::nullopt);
}

TEST(AppContext, PackageInformation) {
    const AppContext ctx = build_app_context(small_table());
    EXPECT_EQ(ctx.package.name, "Corvane");
    EXPECT_EQ(ctx.package.version, (SemVer{1, 0, 0, "", ""}));
    EXPECT_EQ(ctx.package.authors, "you");
    EXPECT_EQ(ctx.package.package_name, "corvane");
    // One sentence of 48 characters.
    const std::string& d = ctx.package.description;
    EXPECT_EQ(d.size(), 48u) << d;
    EXPECT_EQ(d.back(), '.');
    EXPECT_EQ(d.find('.'), d.size() - 1);
}

TEST(AppContext, DefaultIconIsTheRingOnTheBackground) {
    const AppContext ctx = build_app_context(small_table());
    const Icon& icon = ctx.default_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    EXPECT_EQ(icon.rgba.data(), embedded_default_icon().rgba.data());  // referenced, not copied
    auto pixel = [&](int x, int y) {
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
    EXPECT_LT(pixel(0, 0).a, 0x80);  // rounded corner
}

TEST(AppContext, KeepsAHeapCopyOfTheAssetTable) {
    AssetTable table = small_table();
    const AppContext ctx = build_app_context(table);
    ASSERT_TRUE(ctx.assets);
    EXPECT_NE(ctx.assets.get(), &table);
    EXPECT_EQ(ctx.assets->entries.data(), table.entries.data());
    EXPECT_EQ(asset_lookup(*ctx.assets, "/index.html"), std::string());
}

TEST(AppContext, PermissionTableIsResolved) {
    const AppContext ctx = build_app_context(embedded_asset_table());
    EXPECT_EQ(ctx.permissions.allowed.size(), 115u);
    EXPECT_TRUE(check_command(ctx.permissions, "plugin:event|listen", {"alert", "alert", true, ""}).ok());
    EXPECT_TRUE(check_open_url(ctx.permissions, "https://corvane.example/", std::nullopt).ok());
}

TEST(AppContext, BuiltOnAThreadWithAnEightMebibyteStack) {
    std::optional<AppContext> slot;
    AssetTable table = embedded_asset_table();
    platform::BigStackOutcome outcome = platform::run_with_stack(
        8u << 20, [&] { run_build_app_context(slot, table); });
    ASSERT_EQ(outcome.kind, platform::BigStackOutcome::Finished) << outcome.reason;
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->config.windows.at(0).label, "main");
    EXPECT_EQ(slot->assets->entries.size(), table.entries.size());
}

}  // namespace
}  // namespace corvane
