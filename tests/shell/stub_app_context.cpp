// Test-only stand-ins for the application-context services the shell calls (permission test,
// asset lookup and serving), compiled only while the real library is not part of the build.
// They follow the same contracts in the simplest form: exact label patterns ("*" matches all).
#include <brotli/decode.h>

#include "app_context/asset_table.h"
#include "app_context/permissions.h"

namespace corvane {

// Only the literal pattern "*" matches every label; any other pattern must equal the label
// exactly, so "main*" matches just a label spelled "main*".
bool label_glob_match(std::string_view pattern, std::string_view label) {
    return pattern == "*" || pattern == label;
}

// Commands without the "plugin:" prefix pass only for a local caller while table.app_permissions
// is false. For plugin commands the denied map is checked first, so a fitting deny grant wins over
// any fitting allow grant, and a name found in neither map is refused.
Status check_command(const PermissionTable& table, std::string_view name, const CommandCaller& caller) {
    const Error refused{"Command " + std::string(name) + " not allowed by ACL"};
    // A grant fits only when its local flag equals the caller's and one of its webview or window
    // patterns matches the caller's label of that kind; a grant with no patterns never fits.
    auto fits = [&](const CommandGrant& grant) {
        if (grant.local != caller.local) return false;
        for (const auto& p : grant.webviews) if (label_glob_match(p, caller.webview_label)) return true;
        for (const auto& p : grant.windows) if (label_glob_match(p, caller.window_label)) return true;
        return false;
    };
    if (!name.starts_with("plugin:")) {
        if (caller.local && !table.app_permissions) return Ok{};
        return refused;
    }
    const std::string key(name);
    if (auto it = table.denied.find(key); it != table.denied.end()) {
        for (const auto& g : it->second) if (fits(g)) return refused;
    }
    if (auto it = table.allowed.find(key); it != table.allowed.end()) {
        for (const auto& g : it->second) if (fits(g)) return Ok{};
    }
    return refused;
}

std::optional<std::string> asset_lookup(const AssetTable& table, std::string_view path) {
    // Adds the leading slash when it is missing, so "app.js" and "/app.js" look up the same entry.
    std::string wanted = path.starts_with("/") ? std::string(path) : "/" + std::string(path);
    for (const AssetEntry& entry : table.entries) {
        if (entry.path != wanted) continue;
        BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        std::string out;
        size_t available_in = entry.stored.size();
        const uint8_t* next_in = entry.stored.data();
        BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
        // Drains the decoder in 4096-byte rounds while it reports more output. A stream that ends
        // early leaves the decoder needing input, which is not success, so the lookup yields
        // nullopt.
        while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            uint8_t buffer[4096];
            size_t available_out = sizeof buffer;
            uint8_t* next_out = buffer;
            result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out,
                                                   nullptr);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
        }
        BrotliDecoderDestroyInstance(state);
        if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
    std::string path(request_path);
    if (path.starts_with("/")) path.erase(0, 1);
    if (path.empty()) path = "index.html";
    auto type_of = [](const std::string& p) -> std::string {
        if (p.ends_with(".html")) return "text/html";
        if (p.ends_with(".js")) return "text/javascript";
        if (p.ends_with(".css")) return "text/css";
        return "application/octet-stream";
    };
    // Tries the path, then with ".html", then as a folder's index.html, then the root index.html:
    // "/about" tries "about", "about.html", "about/index.html", "index.html". The type follows the
    // candidate found, so the fallback is sent as text/html.
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        if (auto body = asset_lookup(table, candidate)) return ServedAsset{*body, type_of(candidate)};
    }
    return std::nullopt;
}

}  // namespace corvane
