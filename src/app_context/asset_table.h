// AssetTable: the front end compiled into the program. Each file is stored as a complete Brotli
// stream under its absolute path ("/index.html", "/assets/src/main.js", …) and decoded on every
// lookup; nothing of the front end is read from disk at run time. The entries are generated at build time
// by tools/embed_assets from the files listed in web/assets.json.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct AssetEntry {
    std::string_view path;            // begins with "/"
    std::span<const uint8_t> stored;  // the complete Brotli stream
};

struct PageScriptHashes {
    std::string_view page;
    std::span<const std::string_view> hashes;
};

struct AssetTable {
    std::span<const AssetEntry> entries;              // in stored order
    std::span<const std::string_view> script_hashes;  // "'sha256-…'" for every page
    std::span<const PageScriptHashes> page_hashes;    // per page, empty in this program
};

// The table generated from web/ at build time.
AssetTable embedded_asset_table();

// The plain bytes of the entry whose path is exactly `path` ("/" is prepended when missing);
// nothing when there is no such entry or its stream does not decode in full.
std::optional<std::string> asset_lookup(const AssetTable& table, std::string_view path);

// Every entry with its stored (compressed) bytes, in stored order, without copying.
std::span<const AssetEntry> asset_enumerate(const AssetTable& table);

// The script hashes that apply to `page`: the common ones and the page's own.
std::vector<std::string> asset_script_hashes(const AssetTable& table, std::string_view page);

// A response of the page server.
struct ServedAsset {
    std::string body;
    std::string content_type;  // "text/html", "text/javascript", "text/css", …
};

// The serving rules for a request path of the app's own origin (the URI's path: no query or
// fragment, already percent-decoded): one leading "/" dropped, empty -> "index.html"; looked up
// with a leading "/" and single "/" between the parts; on a miss the path + ".html", the path +
// "/index.html", then "index.html". The content type follows the served file: "text/html",
// "text/javascript", "text/css" (anything else "application/octet-stream"). Nothing when no rule
// finds a file that decodes.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace corvane
