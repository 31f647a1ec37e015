// The application configuration and the permission grants as constant data compiled into the
// program. tools/embed_config generates the definition from config/app.json and
// config/permissions.json at build time (and refuses a malformed file, so a bad configuration
// fails the build); build_app_context turns this data into the AppContext at start.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "app_context/permissions.h"
#include "app_context/window_settings.h"

namespace corvane {

// One configured window, field for field as WindowSettings.
struct WindowData {
    std::string_view label, title, url;
    double width = 0, height = 0;
    std::optional<double> min_width, min_height, max_width, max_height, x, y;
    bool create = true, visible = true, focus = true, focusable = true, resizable = true,
         maximizable = true, minimizable = true, closable = true, decorations = true, center = false,
         maximized = false, fullscreen = false, always_on_top = false, always_on_bottom = false,
         skip_taskbar = false, shadow = true, transparent = false, drag_drop_enabled = true,
         zoom_hotkeys_enabled = false;
    std::optional<Rgba> background_color;
    std::optional<bool> devtools;
    std::optional<std::string_view> theme;
};

struct PluginSettingData {
    std::string_view plugin;
    std::string_view json;  // the settings value as JSON text
};

struct AppConfigData {
    std::string_view product_name, identifier, version, executable;
    std::span<const WindowData> windows;
    std::optional<std::string_view> content_security_policy;
    bool freeze_prototype = false;
    std::span<const PluginSettingData> plugin_settings;
    std::string_view frontend_dist;
    std::span<const std::string_view> bundle_icons;
};

struct PackageData {
    std::string_view name, version, authors, description, package_name;
};

// One row of grants: every command of `plugin` in `commands` receives one grant per entry of
// `granted_by` (the permission or permission set that grants it), so a command granted by two
// sets holds the same grant twice.
struct GrantRowData {
    std::string_view plugin;
    std::span<const std::string_view> commands;
    std::span<const std::string_view> granted_by;
};

struct ScopeData {
    std::string_view name;  // plug-in name (global scopes) or scope identifier (command scopes)
    std::span<const std::string_view> allow, deny;  // "url" patterns
};

struct PermissionData {
    // Every grant of this program has the same target: these window and web-view label patterns,
    // for local pages, or for remote pages whose URL matches `remote_urls`.
    std::span<const std::string_view> windows, webviews;
    bool local = true;
    std::span<const std::string_view> remote_urls;
    std::span<const GrantRowData> allow, deny;
    std::span<const ScopeData> command_scopes, global_scopes;
    bool app_permissions = false;
};

struct EmbeddedConfig {
    AppConfigData app;
    PackageData package;
    PermissionData permissions;
};

// The data generated from config/ at build time.
const EmbeddedConfig& embedded_config();

// Expands the grant rows into the table keyed by "plugin:{plug-in}|{command}". Throws
// std::runtime_error when a pattern does not compile or a key appears in two rows.
PermissionTable resolve_permission_table(const PermissionData& data);

}  // namespace corvane
