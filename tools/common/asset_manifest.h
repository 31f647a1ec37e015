// The asset manifest (web/assets.json): the front-end files to embed, in stored order, each with
// the absolute path it is served under and its source file relative to the manifest.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::tools {

struct ManifestEntry {
    std::string path;                  // "/index.html", "/assets/lib/core.js", …
    std::filesystem::path source;      // resolved against the manifest's folder
};

// Reads and checks the manifest: a non-empty array of {"path", "source"} objects, every path
// beginning with "/" and holding no empty, "." or ".." part, no path twice. ToolError otherwise.
std::vector<ManifestEntry> read_asset_manifest(const std::filesystem::path& manifest);

}  // namespace corvane::tools
