// embed_config: checks the application configuration (config/app.json) and the permission grants
// (config/permissions.json) and writes them as constant C++ data (EmbeddedConfig, see
// src/app_context/embedded_config.h). Every value is checked here, so that a malformed or
// inconsistent configuration stops the build instead of a run: unknown keys, wrong types, a
// version that does not parse or differs from the project's, a window page that is not in the
// asset manifest, a label or URL pattern that does not compile, a command granted in two rows.
//
//   embed_config --app config/app.json --permissions config/permissions.json
//                --assets web/assets.json --expect-version 1.0.0 --output embedded_config.cpp
#include <set>
#include <vector>

#include "app_context/permissions.h"
#include "app_context/semver.h"
#include "common/args.h"
#include "common/asset_manifest.h"
#include "common/cpp_emit.h"
#include "common/files.h"
#include "common/json_object.h"
#include "common/text_checks.h"
#include "common/tool_error.h"

namespace corvane::tools {

namespace {

// The generated definitions, in the order they must appear, with unique names.
struct Definitions {
    // Collects every array definition that kConfig refers to; the caller writes it above kConfig
    // so each name is declared before it is used.
    std::string text;
    // A counter suffix gives every array a distinct name, such as kCommands3, even though the same
    // stem is used for many rows.
    int next = 0;
    std::string strings(const std::string& stem, const std::vector<std::string>& items) {
        // Returns what define_string_array returns, the new name or "{}" for no items; the counter
        // advances in both cases.
        return define_string_array(text, "k" + stem + std::to_string(next++), items);
    }
};

// These spell an optional value as its C++ literal or as std::nullopt for the optional fields of
// the generated initialisers.
std::string optional_string(const std::optional<std::string>& v) { return v ? cpp_string(*v) : "std::nullopt"; }
std::string optional_number(const std::optional<double>& v) { return v ? cpp_number(*v) : "std::nullopt"; }
std::string optional_boolean(const std::optional<bool>& v) { return v ? (*v ? "true" : "false") : "std::nullopt"; }

// The message quotes the value and names the expected form, e.g. "app.json.executable: 'My App' is
// not a file name stem".
void require_form(JsonObject& obj, const std::string& key, const std::string& value, bool ok, const char* what) {
    if (!ok) obj.fail(key, "'" + value + "' is not " + what);
}

// The pattern goes through validate_glob_pattern, and its error message is reported unchanged
// under the key.
void require_pattern(JsonObject& obj, const std::string& key, const std::string& pattern) {
    Status st = validate_glob_pattern(pattern);
    if (!st.ok()) obj.fail(key, st.error().message);
}

// "#rrggbb" or "#rrggbbaa" -> "Rgba{...}".
std::string parse_colour(JsonObject& obj, const std::string& key, const std::string& text) {
    // The form is checked first, so the stoi calls below only ever see two hexadecimal digits.
    require_form(obj, key, text, is_hex_colour(text), "a colour #rrggbb or #rrggbbaa");
    // Each pair of hexadecimal digits becomes a decimal byte: "#1e90ff" gives Rgba{30, 144, 255,
    // 255}.
    auto byte = [&](size_t at) { return std::to_string(std::stoi(text.substr(at, 2), nullptr, 16)); };
    // Without an alpha pair the colour is opaque, 255.
    return "Rgba{" + byte(1) + ", " + byte(3) + ", " + byte(5) + ", " + (text.size() == 9 ? byte(7) : "255") + "}";
}

// Pairs a JSON key with the C++ member it initialises, so one table drives both the read and the
// generated text.
struct Field {
    const char* json;
    const char* cpp;
};

// In the declaration order of WindowData (designated initialisers must follow it).
constexpr Field kWindowLimits[] = {{"minWidth", "min_width"}, {"minHeight", "min_height"},
                                   {"maxWidth", "max_width"}, {"maxHeight", "max_height"}};
// Every flag in this list is read with boolean, so each must be present as true or false; the list
// order is the order in which their initialisers are written.
constexpr Field kWindowFlags[] = {
    {"create", "create"}, {"visible", "visible"}, {"focus", "focus"}, {"focusable", "focusable"},
    {"resizable", "resizable"}, {"maximizable", "maximizable"}, {"minimizable", "minimizable"},
    {"closable", "closable"}, {"decorations", "decorations"}, {"center", "center"},
    {"maximized", "maximized"}, {"fullscreen", "fullscreen"}, {"alwaysOnTop", "always_on_top"},
    {"alwaysOnBottom", "always_on_bottom"}, {"skipTaskbar", "skip_taskbar"}, {"shadow", "shadow"},
    {"transparent", "transparent"}, {"dragDropEnabled", "drag_drop_enabled"},
    {"zoomHotkeysEnabled", "zoom_hotkeys_enabled"}};

// Takes the reader by value, so the finish at the end checks only this window's keys; labels is
// shared across all windows for the duplicate check.
std::string read_window(JsonObject w, const std::set<std::string>& asset_paths, std::set<std::string>& labels) {
    std::string label = w.string("label");
    require_form(w, "label", label, is_token(label, {"_-"}), "a window label ([A-Za-z0-9_-])");
    if (!labels.insert(label).second) w.fail("label", "'" + label + "' is used by two windows");
    std::string title = w.string("title");
    std::string url = w.string("url");
    // A URL without a leading '/' is looked up as "/" + url, so "index.html" and "/index.html"
    // both match the manifest path "/index.html"; the URL itself is emitted as written.
    std::string served = url.starts_with("/") ? url : "/" + url;
    if (!asset_paths.count(served)) w.fail("url", "'" + url + "' is not a page of the asset manifest");

    std::string out = "{\n        .label = " + cpp_string(label) + ",\n        .title = " + cpp_string(title) +
                      ",\n        .url = " + cpp_string(url);
    for (const char* key : {"width", "height"}) {
        double v = w.number(key);
        // Width and height are required and must be above zero; zero and negative sizes fail.
        if (v <= 0) w.fail(key, "must be positive");
        out += ",\n        ." + std::string(key) + " = " + cpp_number(v);
    }
    // Kept in kWindowLimits order: indexes 0 and 1 are the minima and 2 and 3 the maxima, which
    // the comparison below relies on.
    std::optional<double> limits[4];
    for (size_t i = 0; i < 4; ++i) {
        limits[i] = w.optional_number(kWindowLimits[i].json);
        // A limit may be null, but a given one must be above zero.
        if (limits[i] && *limits[i] <= 0) w.fail(kWindowLimits[i].json, "must be positive");
        out += ",\n        ." + std::string(kWindowLimits[i].cpp) + " = " + optional_number(limits[i]);
    }
    for (size_t i = 0; i < 2; ++i) {
        // A minimum is compared with its maximum only when both are given: minWidth 800 with
        // maxWidth 600 fails, while a lone minimum passes.
        if (limits[i] && limits[i + 2] && *limits[i] > *limits[i + 2]) {
            w.fail(kWindowLimits[i].json, "is larger than " + std::string(kWindowLimits[i + 2].json));
        }
    }
    // The position is optional, but x and y must still be present, null for none.
    for (const char* key : {"x", "y"}) out += ",\n        ." + std::string(key) + " = " + optional_number(w.optional_number(key));
    for (const Field& f : kWindowFlags) {
        out += ",\n        ." + std::string(f.cpp) + " = " + (w.boolean(f.json) ? "true" : "false");
    }
    std::optional<std::string> colour = w.optional_string("backgroundColor");
    // The colour is parsed only when it is not null; a null colour stays std::nullopt.
    out += ",\n        .background_color = " + (colour ? parse_colour(w, "backgroundColor", *colour) : "std::nullopt");
    out += ",\n        .devtools = " + optional_boolean(w.optional_boolean("devtools"));
    std::optional<std::string> theme = w.optional_string("theme");
    // A theme other than the two names fails; null leaves it unset.
    if (theme && *theme != "light" && *theme != "dark") w.fail("theme", "expected \"light\", \"dark\" or null");
    out += ",\n        .theme = " + optional_string(theme) + ",\n    }";
    // finish comes after every read above, so any key not consumed, such as a misspelt flag, stops
    // the build here.
    w.finish();
    return out;
}

std::string read_app(const std::filesystem::path& path, const std::string& expect_version,
                     const std::set<std::string>& asset_paths, Definitions& defs) {
    // root stays alive for the whole function because every JsonObject below holds a reference
    // into it.
    const nlohmann::json root = read_json_file(path);
    JsonObject app(root, path.filename().string());
    std::string product = app.string("productName");
    std::string identifier = app.string("identifier");
    require_form(app, "identifier", identifier, is_reverse_domain(identifier), "a reverse domain name");
    std::string version = app.string("version");
    // The version must both parse and match --expect-version character for character.
    if (auto v = parse_semver(version); !v.ok()) app.fail("version", v.error().message);
    if (version != expect_version) app.fail("version", "'" + version + "' differs from the project's " + expect_version);
    std::string executable = app.string("executable");
    require_form(app, "executable", executable, is_token(executable, {"_-"}), "a file name stem");

    const nlohmann::json& windows = app.array("windows");
    // At least one window is required.
    if (windows.empty()) app.fail("windows", "at least one window is needed");
    std::set<std::string> labels;
    std::string window_defs = "constexpr WindowData kWindows[] = {\n";
    for (size_t i = 0; i < windows.size(); ++i) {
        // Each window is reported as "{file}.windows[i]" in errors, and its initialiser is
        // appended to the one kWindows array.
        window_defs += "    " + read_window(JsonObject(windows[i], app.where("windows") + "[" + std::to_string(i) + "]"),
                                            asset_paths, labels) + ",\n";
    }
    // The window array goes into defs before any later definition; kConfig names it as kWindows.
    defs.text += window_defs + "};\n";

    JsonObject security = app.object("security");
    std::optional<std::string> csp = security.optional_string("csp");
    bool freeze = security.boolean("freezePrototype");
    security.finish();

    // Plug-in settings are not checked here: each entry becomes its name and its value's JSON text
    // from dump().
    JsonObject plugins = app.object("plugins");
    std::string plugin_settings = "{}";
    // An empty plugins object gives "{}" instead of an array, since C++ has no zero-length arrays.
    if (!app.value("plugins").empty()) {
        defs.text += "constexpr PluginSettingData kPluginSettings[] = {\n";
        for (const auto& [name, value] : app.value("plugins").items()) {
            defs.text += "    {" + cpp_string(name) + ", " + cpp_string(value.dump()) + "},\n";
            // Marks each name read; without it plugins.finish would report every plug-in as an
            // unknown key.
            plugins.value(name);
        }
        defs.text += "};\n";
        plugin_settings = "kPluginSettings";
    }
    plugins.finish();

    JsonObject build = app.object("build");
    std::string frontend_dist = build.string("frontendDist");
    build.finish();
    JsonObject bundle = app.object("bundle");
    // Every item of bundle.icon must be a string; an empty list gives "{}".
    std::string icons = defs.strings("BundleIcons", bundle.strings("icon"));
    bundle.finish();

    JsonObject package = app.object("package");
    std::string package_out = "{\n        .name = " + cpp_string(package.string("name"));
    std::string package_version = package.string("version");
    // The package version must equal the application version exactly.
    if (package_version != version) package.fail("version", "'" + package_version + "' differs from the version " + version);
    package_out += ",\n        .version = " + cpp_string(package_version);
    package_out += ",\n        .authors = " + cpp_string(package.string("authors"));
    std::string description = package.string("description");
    if (description.empty()) package.fail("description", "empty");
    package_out += ",\n        .description = " + cpp_string(description);
    package_out += ",\n        .package_name = " + cpp_string(package.string("packageName")) + ",\n    }";
    package.finish();
    // The top-level finish comes after all nested objects have been read, so only keys never
    // looked at are reported.
    app.finish();

    // Returns the designated initialisers of .app and then .package; the caller wraps them, with
    // the permissions, in kConfig.
    return "    .app = {\n        .product_name = " + cpp_string(product) + ",\n        .identifier = " +
           cpp_string(identifier) + ",\n        .version = " + cpp_string(version) + ",\n        .executable = " +
           cpp_string(executable) + ",\n        .windows = kWindows,\n        .content_security_policy = " +
           optional_string(csp) + ",\n        .freeze_prototype = " + (freeze ? "true" : "false") +
           ",\n        .plugin_settings = " + plugin_settings + ",\n        .frontend_dist = " +
           cpp_string(frontend_dist) + ",\n        .bundle_icons = " + icons + ",\n    },\n    .package = " +
           package_out + ",\n";
}

// Rows of grants ("allow" or "deny"); every command key at most once over all rows of the list.
std::string read_rows(JsonObject& perms, const std::string& key, Definitions& defs) {
    const nlohmann::json& rows = perms.array(key);
    // No rows gives "{}" and no array definition.
    if (rows.empty()) return "{}";
    // keys is local to one list, so a command may appear once in allow and once in deny, but not
    // twice within the same list.
    std::set<std::string> keys;
    std::string out = "constexpr GrantRowData k" + key + "Rows[] = {\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        JsonObject row(rows[i], perms.where(key) + "[" + std::to_string(i) + "]");
        std::string plugin = row.string("plugin");
        // The rule {"-", true, true} allows lower-case letters, digits and '-' and needs a letter
        // first: "fs" passes, "FS" and "2d" fail.
        require_form(row, "plugin", plugin, is_token(plugin, {"-", true, true}), "a plug-in name ([a-z0-9-])");
        std::vector<std::string> granted_by = row.strings("grantedBy");
        if (granted_by.empty()) row.fail("grantedBy", "names no permission");
        std::vector<std::string> commands = row.strings("commands");
        if (commands.empty()) row.fail("commands", "empty");
        for (const std::string& command : commands) {
            // The rule {"_", true, true} means snake_case starting with a letter, e.g.
            // "read_file".
            require_form(row, "commands", command, is_token(command, {"_", true, true}), "a command name (snake_case)");
            std::string full = "plugin:" + plugin + "|" + command;
            // Keys are compared in the form "plugin:fs|read_file", so the same command name under
            // two plug-ins is not a clash.
            if (!keys.insert(full).second) row.fail("commands", "'" + full + "' is granted in two rows");
        }
        row.finish();
        // The commands and grantedBy arrays are added to defs before this row's array is appended
        // to it below, so the names they return are declared first.
        out += "    {" + cpp_string(plugin) + ", " + defs.strings("Commands", commands) + ", " +
               defs.strings("GrantedBy", granted_by) + "},\n";
    }
    defs.text += out + "};\n";
    // The array's name follows the key: "kallowRows" or "kdenyRows".
    return "k" + key + "Rows";
}

// {name: {"allow": [{"url": pattern}, …], "deny": […]}, …}
std::string read_scopes(JsonObject& perms, const std::string& key, Definitions& defs) {
    // The object reader marks the key as read and checks its type; the raw value is then taken for
    // walking its names.
    JsonObject scopes = perms.object(key);
    const nlohmann::json& json = perms.value(key);
    // An empty map gives "{}"; there are then no scope names to read, so the later finish of
    // scopes is not needed.
    if (json.empty()) return "{}";
    std::string out = "constexpr ScopeData k" + key + "[] = {\n";
    for (const auto& [name, ignored] : json.items()) {
        // Reading each name through scopes marks it read, so scopes.finish below sees every name
        // as used.
        JsonObject scope = scopes.object(name);
        std::vector<std::string> lists[2];
        const char* list_names[2] = {"allow", "deny"};
        // Both "allow" and "deny" must be present as arrays, though either may be empty; each
        // entry must be exactly {"url": pattern}.
        for (int l = 0; l < 2; ++l) {
            const nlohmann::json& entries = scope.array(list_names[l]);
            for (size_t i = 0; i < entries.size(); ++i) {
                JsonObject entry(entries[i], scope.where(list_names[l]) + "[" + std::to_string(i) + "]");
                std::string url = entry.string("url");
                require_pattern(entry, "url", url);
                entry.finish();
                lists[l].push_back(url);
            }
        }
        scope.finish();
        // Each scope becomes its name with its allow and deny arrays, or "{}" for an empty list.
        out += "    {" + cpp_string(name) + ", " + defs.strings("Allow", lists[0]) + ", " + defs.strings("Deny", lists[1]) + "},\n";
    }
    scopes.finish();
    defs.text += out + "};\n";
    // The array's name follows the key: "kcommandScopes" or "kglobalScopes".
    return "k" + key;
}

std::string read_permissions(const std::filesystem::path& path, Definitions& defs) {
    const nlohmann::json root = read_json_file(path);
    JsonObject perms(root, path.filename().string());
    std::vector<std::string> windows = perms.strings("windows");
    // Each pattern is checked, but an error names only the key, not the index of the bad pattern.
    for (const std::string& p : windows) require_pattern(perms, "windows", p);
    std::vector<std::string> webviews = perms.strings("webviews");
    for (const std::string& p : webviews) require_pattern(perms, "webviews", p);
    // At least one of the two lists must hold a pattern; both empty fails.
    if (windows.empty() && webviews.empty()) perms.fail("windows", "no window or web-view pattern: the grants would reach nobody");
    std::string context = perms.string("context");
    std::vector<std::string> remote_urls;
    // Only a remote context reads remoteUrls, so a local one with a remoteUrls key fails in finish
    // as an unknown key.
    if (context == "remote") {
        remote_urls = perms.strings("remoteUrls");
        if (remote_urls.empty()) perms.fail("remoteUrls", "a remote grant needs URL patterns");
        for (const std::string& p : remote_urls) require_pattern(perms, "remoteUrls", p);
    } else if (context != "local") {
        perms.fail("context", "expected \"local\" or \"remote\"");
    }
    // Each list becomes its own array, or "{}" when empty; for a local context remote_urls is
    // empty and gives "{}".
    std::string out = "    .permissions = {\n        .windows = " + defs.strings("Windows", windows) +
                      ",\n        .webviews = " + defs.strings("Webviews", webviews) +
                      ",\n        .local = " + (context == "local" ? "true" : "false") +
                      ",\n        .remote_urls = " + defs.strings("RemoteUrls", remote_urls);
    out += ",\n        .allow = " + read_rows(perms, "allow", defs);
    out += ",\n        .deny = " + read_rows(perms, "deny", defs);
    out += ",\n        .command_scopes = " + read_scopes(perms, "commandScopes", defs);
    out += ",\n        .global_scopes = " + read_scopes(perms, "globalScopes", defs);
    // appPermissions is required and must be true or false.
    out += ",\n        .app_permissions = " + std::string(perms.boolean("appPermissions") ? "true" : "false") + ",\n    },\n";
    // The top-level finish comes after every list and scope has been read.
    perms.finish();
    return out;
}

int embed_config(int argc, char** argv) {
    Args args = parse_args(argc, argv, {"app", "permissions", "assets", "expect-version", "output"});
    std::set<std::string> asset_paths;
    // Only the served paths are kept, for checking each window's URL.
    for (const ManifestEntry& e : read_asset_manifest(args.required("assets"))) asset_paths.insert(e.path);

    Definitions defs;
    std::string config = "constexpr EmbeddedConfig kConfig{\n";
    // read_app runs before read_permissions, so the application's definitions come first in
    // defs.text.
    config += read_app(args.required("app"), args.required("expect-version"), asset_paths, defs);
    config += read_permissions(args.required("permissions"), defs);
    config += "};\n";

    std::string text = generated_banner("embed_config", "config/app.json and config/permissions.json");
    text += "#include \"app_context/embedded_config.h\"\n\nnamespace corvane {\n\nnamespace {\n\n";
    // defs.text is written above kConfig, so every array kConfig names is defined before it.
    text += "using namespace std::literals;\n\n" + defs.text + "\n" + config + "\n}  // namespace\n\n";
    text += "const EmbeddedConfig& embedded_config() { return kConfig; }\n\n}  // namespace corvane\n";
    write_file(args.required("output"), text);
    return 0;
}

}  // namespace

}  // namespace corvane::tools

int main(int argc, char** argv) {
    // run_tool prints any thrown error and returns exit code 1, which stops the build.
    return corvane::tools::run_tool("embed_config", corvane::tools::embed_config, argc, argv);
}
