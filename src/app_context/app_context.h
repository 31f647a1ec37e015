// AppContext: the fixed description of the program that start-up hands to the window shell:
// identity, the configured main window, security and plug-in settings, package information, the
// default window icon, the embedded pages and the permission table. Everything in it is fixed
// when the program is built (config/*.json, compiled in).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app_context/asset_table.h"
#include "app_context/permissions.h"
#include "app_context/window_settings.h"

namespace corvane {

struct SemVer {
    uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release;  // empty: none
    std::string build;        // empty: none
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct Icon {
    uint32_t width = 0;
    uint32_t height = 0;
    std::span<const uint8_t> rgba;  // width * height * 4 bytes, compiled in
};

struct AppConfig {
    std::string product_name;  // "Corvane"
    std::string identifier;    // "com.corvane.app"
    std::string version;       // "1.0.0"
    std::string executable;    // "corvane"
    std::vector<WindowSettings> windows;
    std::optional<std::string> content_security_policy;  // none
    bool freeze_prototype = false;
    std::map<std::string, std::string> plugin_settings;  // plug-in name -> JSON text; empty
    std::string frontend_dist;                           // build input, unused at run time
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    Icon default_icon;
    std::unique_ptr<AssetTable> assets;
    PermissionTable permissions;
};

// Assembles the context; the asset table record is copied to the heap. No error result.
AppContext build_app_context(const AssetTable& table);

// Body of the context-build thread: fills `slot` through build_app_context.
void run_build_app_context(std::optional<AppContext>& slot, AssetTable table);

}  // namespace corvane
