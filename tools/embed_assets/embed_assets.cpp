// embed_assets: turns the front-end files listed in an asset manifest into a C++ source that
// defines the AssetTable: every file, with its build-time tokens filled in, as a complete Brotli
// stream under its path in manifest order; the CSP hash ("'sha256-…'") of every script; and the
// (empty) map of per-page hashes. Run by the build; any problem with the input stops the build.
//
// The tokens: "@CORVANE_SITE_URL@" (the maker's site) and, when the timer's defaults are given,
// "@CORVANE_DEFAULT_ACTIVE_MIN@", "@CORVANE_DEFAULT_IDLE_SECS@" and "@CORVANE_DEFAULT_IDLE_MIN@",
// so that the pages' defaults are the core's own. A token left unfilled stops the build.
//
//   embed_assets --manifest web/assets.json --site-url https://corvane.example
//                [--default-active-secs 2700 --default-idle-secs 180]
//                --output embedded_assets.cpp --function embedded_asset_table [--depfile out.d]
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <utility>
#include <vector>

#include "common/args.h"
#include "common/asset_manifest.h"
#include "common/base64.h"
#include "common/cpp_emit.h"
#include "common/files.h"
#include "common/sha256.h"
#include "common/text_checks.h"
#include "common/tool_error.h"
#include "util/utf8.h"

namespace corvane::tools {

namespace {

constexpr std::string_view kTokenStart = "@CORVANE_";

using Tokens = std::vector<std::pair<std::string, std::string>>;

// An http(s) address without a trailing "/" and with nothing that could break out of an attribute
// or a string literal of the pages.
void check_site_url(const std::string& url) {
    if (!is_site_url(url)) throw ToolError("site URL '" + url + "' is not an http(s) address without a trailing '/'");
}

std::string replace_all(std::string text, std::string_view token, const std::string& value) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
    return text;
}

// A whole number of minutes, given in seconds as plain decimal digits: "2700" -> 45.
uint64_t whole_minutes(const std::string& option, const std::string& text) {
    uint64_t secs = 0;
    bool ok = !text.empty() && text.size() <= 9;
    for (char c : text) {
        ok = ok && c >= '0' && c <= '9';
        if (ok) secs = secs * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!ok || secs == 0 || secs % 60 != 0) {
        throw ToolError("--" + option + " '" + text + "' is not a positive whole number of minutes in seconds");
    }
    return secs / 60;
}

// The site address always; the timer's defaults when both are given (neither or both).
Tokens read_tokens(const Args& args) {
    Tokens tokens{{"@CORVANE_SITE_URL@", args.required("site-url")}};
    const std::string active = args.optional("default-active-secs");
    const std::string idle = args.optional("default-idle-secs");
    if (active.empty() != idle.empty()) {
        throw ToolError("--default-active-secs and --default-idle-secs go together");
    }
    if (!active.empty()) {
        tokens.emplace_back("@CORVANE_DEFAULT_ACTIVE_MIN@", std::to_string(whole_minutes("default-active-secs", active)));
        tokens.emplace_back("@CORVANE_DEFAULT_IDLE_MIN@", std::to_string(whole_minutes("default-idle-secs", idle)));
        tokens.emplace_back("@CORVANE_DEFAULT_IDLE_SECS@", idle);
    }
    return tokens;
}

// Fills in every token; a "@CORVANE_…@" left over names a value the build did not give.
std::string fill_tokens(std::string text, const Tokens& tokens, const std::string& source) {
    for (const auto& [token, value] : tokens) text = replace_all(std::move(text), token, value);
    if (size_t at = text.find(kTokenStart); at != std::string::npos) {
        size_t end = text.find('@', at + 1);
        std::string token = text.substr(at, end == std::string::npos ? kTokenStart.size() : end + 1 - at);
        throw ToolError(source + ": no value for the token '" + token + "'");
    }
    return text;
}

std::vector<uint8_t> compress(const std::string& plain, const std::string& path) {
    std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, plain.size(),
                               reinterpret_cast<const uint8_t*>(plain.data()), &size, out.data())) {
        throw ToolError(path + ": Brotli compression failed");
    }
    out.resize(size);
    // Round trip, so that a stream the program could not decode never reaches it.
    std::string back(plain.size(), '\0');
    size_t back_size = back.size();
    if (BrotliDecoderDecompress(out.size(), out.data(), &back_size, reinterpret_cast<uint8_t*>(back.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        back_size != plain.size() || back != plain) {
        throw ToolError(path + ": Brotli stream does not decode back to the file");
    }
    return out;
}

std::string csp_hash(const std::string& plain) {
    auto digest = sha256(plain);
    return "'sha256-" + base64_encode(digest) + "'";
}

int embed_assets(int argc, char** argv) {
    Args args = parse_args(argc, argv,
                           {"manifest", "site-url", "default-active-secs", "default-idle-secs", "output", "function",
                            "depfile"});
    const std::filesystem::path manifest = args.required("manifest");
    const std::string site_url = args.required("site-url");
    const std::filesystem::path output = args.required("output");
    const std::string function = args.required("function");
    if (!is_cpp_identifier(function)) throw ToolError("--function '" + function + "' is not a C++ name");
    check_site_url(site_url);
    const Tokens tokens = read_tokens(args);

    std::vector<ManifestEntry> entries = read_asset_manifest(manifest);
    std::vector<std::filesystem::path> inputs{manifest};

    std::string arrays;
    std::string table = "constexpr AssetEntry kEntries[] = {\n";
    std::vector<std::string> hashes;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ManifestEntry& entry = entries[i];
        inputs.push_back(entry.source);
        std::string plain = read_file(entry.source);
        if (!is_valid_utf8(plain)) throw ToolError(entry.source.string() + ": not UTF-8 text");
        plain = fill_tokens(std::move(plain), tokens, entry.source.string());
        std::vector<uint8_t> stored = compress(plain, entry.source.string());
        std::string name = "kStored" + std::to_string(i);
        arrays += "// " + entry.path + ": " + std::to_string(plain.size()) + " plain bytes, " +
                  std::to_string(stored.size()) + " stored\n";
        arrays += "constexpr uint8_t " + name + "[] = " + cpp_bytes(stored) + ";\n\n";
        table += "    {" + cpp_string(entry.path) + ", " + name + "},\n";
        if (entry.path.size() > 3 && entry.path.ends_with(".js")) hashes.push_back(csp_hash(plain));
    }
    table += "};\n";

    std::string text = generated_banner("embed_assets", manifest.filename().string());
    text += "#include <cstdint>\n\n#include \"app_context/asset_table.h\"\n\nnamespace corvane {\n\nnamespace {\n\n";
    text += "using namespace std::literals;\n\n";
    text += arrays + table + "\n";
    std::string hash_span = define_string_array(text, "kScriptHashes", hashes);
    text += "\n}  // namespace\n\n";
    text += "AssetTable " + function + "() {\n    return AssetTable{kEntries, " + hash_span + ", {}};\n}\n\n";
    text += "}  // namespace corvane\n";

    write_file(output, text);
    if (std::string depfile = args.optional("depfile"); !depfile.empty()) write_depfile(depfile, output, inputs);
    return 0;
}

}  // namespace

}  // namespace corvane::tools

int main(int argc, char** argv) {
    return corvane::tools::run_tool("embed_assets", corvane::tools::embed_assets, argc, argv);
}
