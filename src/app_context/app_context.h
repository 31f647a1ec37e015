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
#include "app_context/semver.h"
#include "app_context/window_settings.h"

namespace corvane {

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
    std::vector<std::string> bundle_icons;               // build input: the icon artwork, unused at run time
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    Icon default_icon;
    std::unique_ptr<AssetTable> assets;
    PermissionTable permissions;
};

// The default window icon rendered from assets/icon.svg at build time (32 x 32, RGBA).
Icon embedded_default_icon();

// Assembles the context from the compiled-in configuration; the asset table record is copied to
// the heap. No error result: the compiled-in data is checked when the program is built, so a value
// that still fails here (a version that does not parse, a window pattern that does not compile, an
// icon of the wrong size) is a build defect and is thrown as std::runtime_error.
AppContext build_app_context(const AssetTable& table);

// Body of the context-build thread: fills `slot` through build_app_context. A failed build leaves
// the thread through the exception; the caller reports it and ends the process.
void run_build_app_context(std::optional<AppContext>& slot, AssetTable table);

}  // namespace corvane
