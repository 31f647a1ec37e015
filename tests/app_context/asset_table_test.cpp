// The embedded front end: look-up, enumeration, script hashes and the serving rules, on a fixture
// table built by the generator from tests/app_context/fixtures and on the program's own table.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app_context/asset_table.h"
#include "common/asset_manifest.h"
#include "common/files.h"
#include "timer/timer_state.h"

namespace corvane {

// Declared inside corvane but outside the anonymous namespace, so it names the definition that the
// generator emits.
AssetTable fixture_asset_table();  // generated from fixtures/assets.json

namespace {

// The filled site address appears twice, in the href and in the link text.
const std::string kFixtureIndex =
    "<!doctype html><title>home</title><a href=\"https://fixture.test/help\">https://fixture.test</a>\n";

std::string replace_all(std::string text, const std::string& token, const std::string& value) {
    // The search resumes after the inserted value, so a value that contains the token is not
    // scanned again. Replacing "@X@" with "a@X@b" leaves the loop after one replacement.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
    return text;
}

// A source file as the build embeds it: the site address and the core's timer defaults filled in.
std::string fill_tokens(std::string text) {
    text = replace_all(std::move(text), "@CORVANE_SITE_URL@", CORVANE_SITE_URL_VALUE);
    // Minutes come from integer division of the core's seconds, so 3000 gives "50".
    text = replace_all(std::move(text), "@CORVANE_DEFAULT_ACTIVE_MIN@", std::to_string(DEFAULT_ACTIVE_SECS / 60));
    text = replace_all(std::move(text), "@CORVANE_DEFAULT_IDLE_SECS@", std::to_string(DEFAULT_IDLE_THRESHOLD_SECS));
    return replace_all(std::move(text), "@CORVANE_DEFAULT_IDLE_MIN@", std::to_string(DEFAULT_IDLE_THRESHOLD_SECS / 60));
}

// Look-up adds only a leading "/" to a path that lacks one. It does no other normalising.
TEST(AssetLookup, ExactPathWithSlashPrepended) {
    const AssetTable t = fixture_asset_table();
    struct Case {
        const char* path;
        std::optional<std::string> body;
    };
    const Case cases[] = {
        {"/assets/abc.js", "abc"},
        {"assets/abc.js", "abc"},
        {"/index.html", kFixtureIndex},  // the site token is replaced at build time
        {"index.html", kFixtureIndex},
        {"/assets/empty.js", ""},         // an empty file is found, with no bytes
        {"/notes.txt", "plain text, \xc3\xbc" "n\xc3\xaf" "code\n"},
        {"/docs/index.html", "<!doctype html><title>docs</title>\n"},
        {"/ASSETS/abc.js", std::nullopt},  // case matters
        {"/assets/abc.js/", std::nullopt},
        {"//assets/abc.js", std::nullopt},
        {"/assets/abc", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"/docs", std::nullopt},  // look-up has no fallbacks; serving has
    };
    // Paths are quoted in the message so that an empty path still shows.
    for (const Case& c : cases) EXPECT_EQ(asset_lookup(t, c.path), c.body) << "'" << c.path << "'";
}

TEST(AssetLookup, DecodesAfreshOnEveryCall) {
    const AssetTable t = fixture_asset_table();
    auto first = asset_lookup(t, "/index.html");
    auto second = asset_lookup(t, "/index.html");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    // The body is longer than any small-string buffer, so different data pointers mean two
    // separate allocations and no shared cache.
    EXPECT_NE(first->data(), second->data());
}

// A table whose one entry holds a damaged copy of a good stream.
struct DamagedTable {
    std::vector<uint8_t> bytes;
    AssetEntry entry{};
    AssetTable table{};
    explicit DamagedTable(std::vector<uint8_t> damaged) : bytes(std::move(damaged)) {
        entry = AssetEntry{"/index.html", bytes};
        table.entries = std::span<const AssetEntry>(&entry, 1);
    }
};

TEST(AssetLookup, DamagedStreamYieldsNothing) {
    const AssetTable t = fixture_asset_table();
    const AssetEntry& index = t.entries[0];
    ASSERT_EQ(index.path, "/index.html");
    const std::vector<uint8_t> good(index.stored.begin(), index.stored.end());
    // More than eight bytes, so halving the stream and flipping every third byte both leave real
    // damage.
    ASSERT_GT(good.size(), 8u);

    std::map<std::string, std::vector<uint8_t>> damaged;
    damaged["cut in half"] = std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2);
    damaged["last byte missing"] = std::vector<uint8_t>(good.begin(), good.end() - 1);
    damaged["empty"] = {};
    // A complete stream followed by one extra zero byte must also be refused.
    damaged["trailing bytes"] = good;
    damaged["trailing bytes"].push_back(0x00);
    damaged["flipped bits"] = good;
    // Flips the bits of bytes 1, 4, 7 and so on with 0xA5.
    for (size_t i = 1; i < good.size(); i += 3) damaged["flipped bits"][i] ^= 0xA5;
    damaged["garbage"] = std::vector<uint8_t>(64, 0xFF);

    // Control case: the undamaged bytes in the same wrapper decode, so the failures below come
    // from the damage and not from the wrapper.
    EXPECT_EQ(asset_lookup(DamagedTable(good).table, "/index.html"), kFixtureIndex);
    for (const auto& [what, bytes] : damaged) {
        DamagedTable d(bytes);
        EXPECT_EQ(asset_lookup(d.table, "/index.html"), std::nullopt) << what;
        // With its only page unreadable, serving finds nothing either.
        EXPECT_EQ(serve_asset(d.table, "/"), std::nullopt) << what;
    }
}

TEST(AssetEnumerate, StoredOrderWithoutCopying) {
    const AssetTable t = fixture_asset_table();
    std::span<const AssetEntry> all = asset_enumerate(t);
    // The returned span is the table's own storage, not a copy.
    EXPECT_EQ(all.data(), t.entries.data());
    std::vector<std::string_view> paths;
    for (const AssetEntry& e : all) paths.push_back(e.path);
    const std::vector<std::string_view> expected = {"/index.html", "/assets/abc.js", "/about.html",
                                                    "/docs/index.html", "/assets/empty.js", "/assets/site.css",
                                                    "/notes.txt"};
    EXPECT_EQ(paths, expected);
}

TEST(AssetScriptHashes, OneSha256PerScript) {
    const AssetTable t = fixture_asset_table();
    // SHA-256 of "abc" (FIPS 180-2 example) and of the empty string, in Base64.
    const std::vector<std::string> expected = {"'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='",
                                               "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"};
    // The fixture has two scripts, abc.js holding "abc" and empty.js holding nothing, and their
    // hashes come in stored order. The CSS file adds no hash.
    EXPECT_EQ(asset_script_hashes(t, "/index.html"), expected);
    // A page the table does not know still gets the common hashes.
    EXPECT_EQ(asset_script_hashes(t, "/unknown.html"), expected);
    EXPECT_TRUE(t.page_hashes.empty());

    // A page's own hashes follow the common ones.
    const std::string_view own[] = {"'sha256-own'"};
    const PageScriptHashes pages[] = {{"/about.html", own}};
    // The copy shares the entries, and its page_hashes views the local array above.
    AssetTable with_pages = t;
    with_pages.page_hashes = pages;
    std::vector<std::string> about = expected;
    about.push_back("'sha256-own'");
    EXPECT_EQ(asset_script_hashes(with_pages, "/about.html"), about);
    // Adding hashes for one page leaves every other page with the common list.
    EXPECT_EQ(asset_script_hashes(with_pages, "/index.html"), expected);
}

TEST(ServeAsset, RulesAndFallbacks) {
    const AssetTable t = fixture_asset_table();
    const std::string about = "<!doctype html><title>about</title>\n";
    const std::string docs = "<!doctype html><title>docs</title>\n";
    struct Case {
        const char* request;
        std::string body;
        const char* type;
    };
    // As the rows show, serving tries the exact path, then the path plus ".html", then the path
    // plus "/index.html". It falls back to "/index.html" last. Repeated slashes act as one. The
    // type follows the extension, so ".txt" is served as application/octet-stream.
    const Case cases[] = {
        {"", kFixtureIndex, "text/html"},
        {"/", kFixtureIndex, "text/html"},
        {"index.html", kFixtureIndex, "text/html"},
        {"/index.html", kFixtureIndex, "text/html"},
        {"/Index.html", kFixtureIndex, "text/html"},     // case-different: falls back to the widget page
        {"/docs/INDEX.html", kFixtureIndex, "text/html"},
        {"/assets/abc.js", "abc", "text/javascript"},
        {"assets/abc.js", "abc", "text/javascript"},
        {"/assets/site.css", "body { color: #3fb6a8; }\n", "text/css"},
        {"/about", about, "text/html"},                  // path + ".html"
        {"/docs", docs, "text/html"},                    // path + "/index.html"
        {"/docs/", docs, "text/html"},
        {"//assets//abc.js", "abc", "text/javascript"},  // "/" between the parts
        {"/missing.js", kFixtureIndex, "text/html"},     // last fallback: the widget page
        {"/assets/", kFixtureIndex, "text/html"},
        {"/assets/empty.js", "", "text/javascript"},
        {"/notes.txt", "plain text, \xc3\xbc" "n\xc3\xaf" "code\n", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        std::optional<ServedAsset> served = serve_asset(t, c.request);
        // ASSERT inside the loop ends the test at the first request that finds nothing.
        ASSERT_TRUE(served) << "'" << c.request << "'";
        EXPECT_EQ(served->body, c.body) << "'" << c.request << "'";
        EXPECT_EQ(served->content_type, c.type) << "'" << c.request << "'";
    }
}

TEST(ServeAsset, NothingWithoutAnIndexPage) {
    AssetTable t = fixture_asset_table();
    // Relies on "/index.html" being the first entry, as the damaged-stream test checks. Without it
    // the last fallback has nothing to serve, while "/about" still finds "/about.html".
    t.entries = t.entries.subspan(1);  // drops "/index.html"
    EXPECT_EQ(serve_asset(t, "/missing"), std::nullopt);
    EXPECT_EQ(serve_asset(t, ""), std::nullopt);
    ASSERT_TRUE(serve_asset(t, "/about"));
}

// The program's own table: every file of the manifest, in its order, each decoding to exactly its
// source file with the build's tokens filled in; the three pages that windows load by name among them.
TEST(EmbeddedAssetTable, EveryEntryDecodesToItsSource) {
    const AssetTable t = embedded_asset_table();
    const std::vector<tools::ManifestEntry> manifest = tools::read_asset_manifest(CORVANE_ASSET_MANIFEST);
    ASSERT_EQ(t.entries.size(), manifest.size());
    size_t stored_total = 0, plain_total = 0;
    for (size_t i = 0; i < manifest.size(); ++i) {
        const std::string& path = manifest[i].path;
        EXPECT_EQ(t.entries[i].path, path);
        // Rebuilds what the build embeds, so the comparison is byte for byte.
        std::string source = fill_tokens(tools::read_file(manifest[i].source));
        std::optional<std::string> plain = asset_lookup(t, path);
        ASSERT_TRUE(plain) << path;
        EXPECT_EQ(*plain, source) << path;
        // No unfilled token may survive in any embedded file.
        EXPECT_EQ(plain->find("@CORVANE_"), std::string::npos) << path;
        stored_total += t.entries[i].stored.size();
        plain_total += plain->size();
    }
    for (const char* page : {"/index.html", "/alert.html", "/unsupported.html"}) EXPECT_TRUE(asset_lookup(t, page)) << page;
    // Prints the compressed and plain totals for information only. It checks nothing.
    std::printf("embedded front end: %zu files, %zu stored bytes for %zu plain bytes\n", t.entries.size(),
                stored_total, plain_total);
}

// The widget page's timer defaults (the settings' fallbacks and the dialog's fields) are the core's.
TEST(EmbeddedAssetTable, PageDefaultsAreTheCoresDefaults) {
    const AssetTable t = embedded_asset_table();
    // The settings store declares the three constants that the widget page falls back on.
    const std::optional<std::string> store = asset_lookup(t, "/assets/src/settings_store.js");
    ASSERT_TRUE(store);
    const std::string active_min = std::to_string(DEFAULT_ACTIVE_SECS / 60);
    const std::string idle_secs = std::to_string(DEFAULT_IDLE_THRESHOLD_SECS);
    const std::string idle_min = std::to_string(DEFAULT_IDLE_THRESHOLD_SECS / 60);
    EXPECT_NE(store->find("DEFAULT_ACTIVE_MIN = " + active_min + ";"), std::string::npos) << *store;
    EXPECT_NE(store->find("DEFAULT_IDLE_SECS = " + idle_secs + ";"), std::string::npos) << *store;
    EXPECT_NE(store->find("DEFAULT_IDLE_MIN = " + idle_min + ";"), std::string::npos) << *store;
    const std::optional<std::string> index = asset_lookup(t, "/index.html");
    ASSERT_TRUE(index);
    // The value of each number field, within that field's own tag.
    const auto field_value = [&](const std::string& id) {
        // Slices the tag from the id up to the next '>' and reads its value attribute; 8 is the
        // length of ` value="`. For `id="active" value="45"` the value starts at 19, giving "45".
        // A value written before the id falls outside the slice.
        const size_t at = index->find("id=\"" + id + "\"");
        if (at == std::string::npos) return std::string("(no field)");
        const std::string tag = index->substr(at, index->find('>', at) - at);
        const size_t value = tag.find(" value=\"");
        return value == std::string::npos ? std::string("(no value)")
                                          : tag.substr(value + 8, tag.find('"', value + 8) - value - 8);
    };
    EXPECT_EQ(field_value("active"), active_min);
    // Both dialog fields show minutes, including the idle threshold.
    EXPECT_EQ(field_value("idle-threshold"), idle_min);
}

TEST(EmbeddedAssetTable, OneScriptHashPerScriptInCspForm) {
    const AssetTable t = embedded_asset_table();
    size_t scripts = 0;
    for (const tools::ManifestEntry& entry : tools::read_asset_manifest(CORVANE_ASSET_MANIFEST)) {
        // Counts the scripts by their ".js" path, the same way the generator's hash list is
        // expected to match.
        scripts += entry.path.ends_with(".js") ? 1 : 0;
    }
    ASSERT_EQ(t.script_hashes.size(), scripts);
    const std::string_view base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::string_view h : t.script_hashes) {
        // 53 characters: eight for "'sha256-", 43 digits, then "=" and the closing quote.
        ASSERT_EQ(h.size(), 53u) << h;
        EXPECT_EQ(h.substr(0, 8), "'sha256-") << h;
        EXPECT_EQ(h.substr(8, 43).find_first_not_of(base64), std::string_view::npos) << h;
        EXPECT_EQ(h.substr(51), "='") << h;  // 32 bytes: 43 digits and one "=" of padding
    }
    EXPECT_TRUE(t.page_hashes.empty());
}

TEST(EmbeddedAssetTable, PagesServeWithTheirTypes) {
    const AssetTable t = embedded_asset_table();
    const std::optional<std::string> index = asset_lookup(t, "/index.html");
    ASSERT_TRUE(index);
    // The last two requests differ from every stored path and fall back to the widget page.
    for (const char* request : {"", "/", "index.html", "/index.html", "/INDEX.HTML", "/nowhere"}) {
        auto served = serve_asset(t, request);
        ASSERT_TRUE(served) << request;
        EXPECT_EQ(served->body, *index) << request;
        EXPECT_EQ(served->content_type, "text/html");
    }
    for (const AssetEntry& e : asset_enumerate(t)) {
        auto served = serve_asset(t, e.path);
        ASSERT_TRUE(served) << e.path;
        // Every embedded file is expected to end in .js or .css, or else to be a page served as
        // text/html.
        std::string_view type = e.path.ends_with(".js") ? "text/javascript" : e.path.ends_with(".css") ? "text/css" : "text/html";
        EXPECT_EQ(served->content_type, type) << e.path;
    }
}

}  // namespace
}  // namespace corvane
