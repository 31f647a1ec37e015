// File access of the build tools: whole-file reads and writes, JSON input, Make-style dependency
// files. Every failure is a ToolError naming the file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::tools {

std::string read_file(const std::filesystem::path& path);

// Writes `content`, replacing the file. Always written (never skipped when unchanged), so that the
// build tool sees the output newer than its inputs.
void write_file(const std::filesystem::path& path, const std::string& content);

// Parses a JSON file; a syntax error is reported with the file name and the parser's position.
nlohmann::json read_json_file(const std::filesystem::path& path);

// Writes a dependency file: `target` depends on every path in `inputs`.
void write_depfile(const std::filesystem::path& depfile, const std::filesystem::path& target,
                   const std::vector<std::filesystem::path>& inputs);

}  // namespace corvane::tools
