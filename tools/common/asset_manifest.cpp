// Reading and checking of the asset manifest.
#include "common/asset_manifest.h"

#include <set>

#include "common/files.h"
#include "common/json_object.h"
#include "common/tool_error.h"

namespace corvane::tools {

namespace {

// Accepts "/" followed by one or more non-empty parts, none of them "." or "..": "/assets/app.js"
// passes, while "/", "/a//b", "/a/" and "/a/../b" fail.
bool is_clean_absolute_path(const std::string& path) {
    if (path.size() < 2 || path[0] != '/') return false;
    size_t start = 1;
    // Runs while start is at most the size so that the part after the last '/' is checked too; for
    // "/a/" that part is empty and the path fails.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::vector<ManifestEntry> read_asset_manifest(const std::filesystem::path& manifest) {
    nlohmann::json json = read_json_file(manifest);
    std::string name = manifest.filename().string();
    if (!json.is_array() || json.empty()) throw ToolError(name + ": expected a non-empty array of entries");
    std::vector<ManifestEntry> entries;
    std::set<std::string> seen;
    for (size_t i = 0; i < json.size(); ++i) {
        JsonObject entry(json[i], name + ": [" + std::to_string(i) + "]");
        std::string path = entry.string("path");
        std::string source = entry.string("source");
        // finish runs before the value checks, so an unknown key in an entry is reported ahead of
        // a bad path or source.
        entry.finish();
        if (!is_clean_absolute_path(path)) entry.fail("path", "'" + path + "' is not a clean absolute path");
        // seen holds every path accepted so far, so the second occurrence of a path is the one
        // reported.
        if (!seen.insert(path).second) entry.fail("path", "'" + path + "' is listed twice");
        if (source.empty()) entry.fail("source", "empty");
        // The source is joined to the manifest's folder, so a relative source resolves against
        // where the manifest lives rather than the working directory.
        entries.push_back({path, manifest.parent_path() / source});
    }
    return entries;
}

}  // namespace corvane::tools
