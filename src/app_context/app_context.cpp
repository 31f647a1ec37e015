// Assembly of the application context from the compiled-in configuration, the asset table that
// start-up passes in and the default window icon.
#include <stdexcept>

#include "app_context/app_context.h"
#include "app_context/embedded_config.h"

namespace corvane {

namespace {

// Copies an optional view into an owned string; an absent value stays absent rather than becoming
// an empty string.
std::optional<std::string> to_optional_string(std::optional<std::string_view> v) {
    if (!v) return std::nullopt;
    return std::string(*v);
}

// Copies one compiled-in window field for field; `theme` is the one field that goes through
// to_optional_string, turning an optional view into an optional owned string.
WindowSettings to_window_settings(const WindowData& d) {
    WindowSettings w;
    w.label = d.label;
    w.title = d.title;
    w.url = d.url;
    w.width = d.width;
    w.height = d.height;
    w.min_width = d.min_width;
    w.min_height = d.min_height;
    w.max_width = d.max_width;
    w.max_height = d.max_height;
    w.x = d.x;
    w.y = d.y;
    w.create = d.create;
    w.visible = d.visible;
    w.focus = d.focus;
    w.focusable = d.focusable;
    w.resizable = d.resizable;
    w.maximizable = d.maximizable;
    w.minimizable = d.minimizable;
    w.closable = d.closable;
    w.decorations = d.decorations;
    w.center = d.center;
    w.maximized = d.maximized;
    w.fullscreen = d.fullscreen;
    w.always_on_top = d.always_on_top;
    w.always_on_bottom = d.always_on_bottom;
    w.skip_taskbar = d.skip_taskbar;
    w.shadow = d.shadow;
    w.transparent = d.transparent;
    w.drag_drop_enabled = d.drag_drop_enabled;
    w.zoom_hotkeys_enabled = d.zoom_hotkeys_enabled;
    w.background_color = d.background_color;
    w.devtools = d.devtools;
    w.theme = to_optional_string(d.theme);
    return w;
}

AppConfig to_app_config(const AppConfigData& d) {
    AppConfig c;
    c.product_name = d.product_name;
    c.identifier = d.identifier;
    c.version = d.version;
    c.executable = d.executable;
    for (const WindowData& w : d.windows) c.windows.push_back(to_window_settings(w));
    c.content_security_policy = to_optional_string(d.content_security_policy);
    c.freeze_prototype = d.freeze_prototype;
    // Keyed by plug-in name through operator[], so if one name appears in two rows, the later
    // row's JSON replaces the earlier one.
    for (const PluginSettingData& p : d.plugin_settings) c.plugin_settings[std::string(p.plugin)] = p.json;
    c.frontend_dist = d.frontend_dist;
    c.bundle_icons.assign(d.bundle_icons.begin(), d.bundle_icons.end());
    return c;
}

PackageInfo to_package_info(const PackageData& d) {
    // A version that does not parse is thrown with the parser's own message; there is no error
    // result to hand back to start-up.
    Result<SemVer> version = parse_semver(d.version);
    if (!version.ok()) throw std::runtime_error(version.error().message);
    return PackageInfo{std::string(d.name), std::move(version.value()), std::string(d.authors),
                       std::string(d.description), std::string(d.package_name)};
}

Icon checked_icon(Icon icon) {
    // A 32 x 32 icon needs exactly 32 * 32 * 4 = 4096 bytes. Zero width or height is refused even
    // though empty pixel data would match 0 * 0 * 4.
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != size_t{icon.width} * icon.height * 4) {
        throw std::runtime_error("default window icon: pixel data does not match its size");
    }
    return icon;
}

}  // namespace

// Any step may throw, and then no context is returned. The heap copy holds the table record only:
// its spans still point at the compiled-in data.
AppContext build_app_context(const AssetTable& table) {
    const EmbeddedConfig& data = embedded_config();
    AppContext context;
    context.config = to_app_config(data.app);
    context.assets = std::make_unique<AssetTable>(table);
    context.package = to_package_info(data.package);
    context.permissions = resolve_permission_table(data.permissions);
    context.default_icon = checked_icon(embedded_default_icon());
    return context;
}

void run_build_app_context(std::optional<AppContext>& slot, AssetTable table) {
    // build_app_context runs before emplace is called, so a throw leaves `slot` exactly as it was.
    slot.emplace(build_app_context(table));
}

}  // namespace corvane
