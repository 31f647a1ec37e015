// Whole-file reads and writes, JSON input and dependency files for the build tools.
#include "common/files.h"

#include <fstream>
#include <sstream>

#include "common/tool_error.h"

namespace corvane::tools {

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps the bytes exactly as stored, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("cannot read '" + path.string() + "'");
    std::ostringstream content;
    content << in.rdbuf();
    // Only the input stream's bad state counts as a read error here; an empty file still reads as
    // an empty string.
    if (in.bad()) throw ToolError("cannot read '" + path.string() + "'");
    return std::move(content).str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing flushes the buffer, so the check after it covers a failed last write as well as a
    // failed open.
    out.close();
    if (!out) throw ToolError("cannot write '" + path.string() + "'");
}

nlohmann::json read_json_file(const std::filesystem::path& path) {
    std::string text = read_file(path);
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw ToolError(path.string() + ": malformed JSON: " + e.what());
    }
}

namespace {

std::string escape_make_path(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

}  // namespace

void write_depfile(const std::filesystem::path& depfile, const std::filesystem::path& target,
                   const std::vector<std::filesystem::path>& inputs) {
    std::string text = escape_make_path(target.string()) + ":";
    for (const auto& input : inputs) {
        // Each input is made absolute and normalised and put on its own continued line, so the
        // dependency file means the same from any working directory.
        text += " \\\n  " + escape_make_path(std::filesystem::absolute(input).lexically_normal().string());
    }
    text += "\n";
    write_file(depfile, text);
}

}  // namespace corvane::tools
