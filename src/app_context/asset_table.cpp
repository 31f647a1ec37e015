// Look-up, enumeration and serving of the embedded front end. Every look-up decodes the entry's
// Brotli stream afresh into a new buffer; nothing is cached between requests.
#include <brotli/decode.h>

#include <memory>

#include "app_context/asset_table.h"

namespace corvane {

namespace {

// Decodes one complete Brotli stream. Nothing when the stream is cut short, corrupt, or followed
// by further bytes; the partial output is dropped.
std::optional<std::string> decode_stream(std::span<const uint8_t> stored) {
    // The unique_ptr destroys the decoder on every return path, including the early failures
    // below.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    std::string out;
    size_t available_in = stored.size();
    const uint8_t* next_in = stored.data();
    // Output is taken in 16 KiB rounds; a larger file loops on NEEDS_MORE_OUTPUT until the stream
    // ends.
    uint8_t buffer[16384];
    while (true) {
        size_t available_out = sizeof buffer;
        uint8_t* next_out = buffer;
        BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                              &available_out, &next_out, nullptr);
        // Only the bytes written in this round are appended: with 16000 bytes of space left, that
        // is 16384 - 16000 = 384 bytes.
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
        if (r == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes left after a finished stream mean the entry is not one clean stream, so the
            // whole result is refused.
            if (available_in != 0) return std::nullopt;
            return out;
        }
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        // NEEDS_MORE_INPUT with all input consumed: the stream ends early. ERROR: corrupt.
        return std::nullopt;
    }
}

const AssetEntry* find_entry(const AssetTable& table, std::string_view path) {
    // Linear scan with exact, case-sensitive comparison; if two entries share a path, the first
    // one in stored order wins.
    for (const AssetEntry& e : table.entries) {
        if (e.path == path) return &e;
    }
    return nullptr;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string content_type_of(std::string_view path) {
    // Only the final suffix counts and case matters: "a.min.js" is text/javascript, while
    // "page.HTML" falls through to application/octet-stream.
    if (ends_with(path, ".html")) return "text/html";
    if (ends_with(path, ".js")) return "text/javascript";
    if (ends_with(path, ".css")) return "text/css";
    return "application/octet-stream";
}

// "/" in front and exactly one "/" between the parts: "assets//a.js" -> "/assets/a.js".
std::string normalise(std::string_view path) {
    std::string out;
    size_t i = 0;
    // Running up to i == size picks up the last part after the final slash. Empty parts are
    // skipped, so "a/" gives "/a" and an empty path gives "/".
    while (i <= path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string_view::npos) next = path.size();
        if (next > i) {
            out += '/';
            out += path.substr(i, next - i);
        }
        i = next + 1;
    }
    return out.empty() ? "/" : out;
}

}  // namespace

std::optional<std::string> asset_lookup(const AssetTable& table, std::string_view path) {
    std::string key;
    // `key` owns the prefixed copy so the reassigned view stays valid: "index.html" becomes
    // "/index.html". No other normalising happens here, so "//x" is looked up as it stands.
    if (path.empty() || path.front() != '/') {
        key = "/";
        key += path;
        path = key;
    }
    const AssetEntry* entry = find_entry(table, path);
    if (entry == nullptr) return std::nullopt;
    return decode_stream(entry->stored);
}

std::span<const AssetEntry> asset_enumerate(const AssetTable& table) { return table.entries; }

std::vector<std::string> asset_script_hashes(const AssetTable& table, std::string_view page) {
    // The common hashes come first, then those of every page row whose name matches exactly;
    // several matching rows are all appended.
    std::vector<std::string> hashes(table.script_hashes.begin(), table.script_hashes.end());
    for (const PageScriptHashes& p : table.page_hashes) {
        if (p.page == page) hashes.insert(hashes.end(), p.hashes.begin(), p.hashes.end());
    }
    return hashes;
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
    std::string_view path = request_path;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // For example, "/docs" becomes "docs", then base "/docs", and the candidates are "/docs",
    // "/docs.html", "/docs/index.html", "/index.html". A request of "/" becomes "index.html".
    if (path.empty()) path = "index.html";
    const std::string base = normalise(path);
    // Normalising the third candidate keeps a base of "/" from producing "//index.html".
    const std::string candidates[] = {base, base + ".html", normalise(base + "/index.html"), "/index.html"};
    for (const std::string& candidate : candidates) {
        if (auto body = asset_lookup(table, candidate)) {
            // The content type follows the candidate that hit, so the final index fallback always
            // serves text/html. A candidate whose stream fails to decode is skipped like a miss.
            return ServedAsset{std::move(*body), content_type_of(candidate)};
        }
    }
    return std::nullopt;
}

}  // namespace corvane
