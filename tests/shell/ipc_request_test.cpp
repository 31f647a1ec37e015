// Reading a page command request: the name decoding (which must agree byte for byte with GLib's
// g_uri_unescape_string without illegal characters, as the scheme handler used before), the
// arguments by content type, and which rejection a caller gets when, in particular that a remote
// caller hears the ACL refusal instead of anything about its arguments; and the nesting limit of
// arguments from outside.
#include "shell/ipc_request.h"

#include <gtest/gtest.h>

#include "util/json_depth.h"

using namespace corvane;
using namespace corvane::shell;
using nlohmann::json;

namespace {

// One decoding expectation: the escaped name as the page sends it, and what decode_ipc_name must
// return for it.
struct DecodeCase {
    const char* encoded;
    // A nullopt here means the name is refused. In the table below that happens for a NUL made by
    // "%00", a "%" without two hex digits after it, and a non-hex digit.
    std::optional<std::string> decoded;
};

// The table covers several cases. Hex digits may be either case. Bytes that are not UTF-8 pass
// through unchanged, whether escaped or raw. "+" stays a plus. A decoded "%" is not decoded again,
// so "%2541" gives "%41" and not "A".
TEST(IpcName, DecodesLikeGlibUnescapeWithoutIllegalCharacters) {
    // Expected values are g_uri_unescape_string(encoded, NULL) of GLib 2.74.
    const DecodeCase cases[] = {
        {"get_state", "get_state"},
        {"", ""},
        {"%2F", "/"},
        {"a%2fb", "a/b"},
        {"%2F%2f", "//"},
        {"plugin%3Aevent%7Clisten", "plugin:event|listen"},
        {"plugin:event|listen", "plugin:event|listen"},
        {"a+b", "a+b"},
        {"a%20b", "a b"},
        {"%C3%A9", "\xc3\xa9"},
        {"%FF%FE", "\xff\xfe"},
        {"%e9", "\xe9"},
        {"\xff", "\xff"},
        {"%25", "%"},
        {"%2541", "%41"},
        {"%00", std::nullopt},
        {"a%00b", std::nullopt},
        {"%", std::nullopt},
        {"%2", std::nullopt},
        {"a%0", std::nullopt},
        {"%41%", std::nullopt},
        {"%%41", std::nullopt},
        {"%zz", std::nullopt},
        {"%2g", std::nullopt},
        {"%g2", std::nullopt},
    };
    for (const DecodeCase& c : cases) {
        // The streamed encoded text names the failing row, since the loop alone would not say
        // which one broke.
        EXPECT_EQ(decode_ipc_name(c.encoded), c.decoded) << "encoded: " << c.encoded;
    }
    // A literal NUL never comes from the engine's path; it is refused like "%00".
    EXPECT_EQ(decode_ipc_name(std::string_view("a\0b", 3)), std::nullopt);
}

// Builds the ACL every case is checked against. plugin:app|version is granted to the "main"
// window, and plugin:app|name to "main" loaded from a URL matching the remote pattern. Names with
// no entry, such as get_state, have no grant here.
PermissionTable permissions() {
    PermissionTable t;
    CommandGrant main_only;
    main_only.windows = {"main"};
    t.allowed["plugin:app|version"].push_back(main_only);
    CommandGrant remote;
    // Setting local to false is the only difference in kind from the version grant, which leaves
    // local unchanged; kRemoteMain relies on it.
    remote.local = false;
    remote.windows = {"main"};
    remote.remote_urls = {"https://remote.example/*"};
    t.allowed["plugin:app|name"].push_back(remote);
    return t;
}

// kLocalMain and kLocalOther differ only in window, so their different results come from the
// window list alone. kRemoteMain is a non-local page inside the granted remote pattern.
const CommandCaller kLocalMain{"main", "main", true, "corvane://localhost/index.html"};
const CommandCaller kLocalOther{"other", "other", true, "corvane://localhost/index.html"};
const CommandCaller kRemoteMain{"main", "main", false, "https://remote.example/page.html"};

// A missing content type is read like JSON, as the no-content-type cases show. The raw type keeps
// the body as bytes, even when the body is invalid JSON.
constexpr const char* kJson = "application/json";
constexpr const char* kRaw = "application/octet-stream";

// Inputs to parse_ipc_request, then the expected outcome. A nullopt body stands for a body that
// could not be read, and a nullopt caller for one that could not be identified.
struct Case {
    const char* what;
    std::string encoded_name;
    std::optional<std::string_view> content_type;
    std::optional<std::string_view> body;
    std::optional<CommandCaller> caller;
    // Either the accepted request (name + args) or the rejection text.
    std::optional<std::string> name;
    // The expected arguments are either parsed JSON or RawBytes, matching the two ways a body is
    // read.
    std::optional<InvokeArgs> args;
    std::optional<std::string> rejection;
};

TEST(IpcRequest, ArgumentsAndRejections) {
    const PermissionTable table = permissions();
    // The length of 3 keeps the leading NUL, which a plain C string would treat as the end. The
    // NUL and the 0xff byte show raw bodies are kept byte for byte.
    const std::string_view nul_body("\x00\x01\xff", 3);
    // The object plus MAX_JSON_DEPTH - 1 arrays gives exactly MAX_JSON_DEPTH levels. For a limit
    // of 4 the string would be {"a":[[[]]]}.
    const std::string deepest =
        "{\"a\":" + std::string(MAX_JSON_DEPTH - 1, '[') + std::string(MAX_JSON_DEPTH - 1, ']') + "}";
    // Wrapping in one more array makes MAX_JSON_DEPTH + 1 levels, the first depth that must be
    // refused.
    const std::string one_too_deep = "[" + deepest + "]";
    // At 100000 levels the refusal cannot depend on being near the exact limit.
    const std::string too_deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The order these cases fix is as follows. A bad name is reported first. An unknown caller
    // then hears the ACL refusal. For an unreadable body, a refused window or an ungranted remote
    // caller hears the ACL refusal, while a granted caller hears that its arguments could not be
    // read. For invalid or too deeply nested JSON, every remote caller hears the ACL refusal, even
    // a granted one. Requests that read cleanly are not checked against the ACL here.
    const Case cases[] = {
        {"JSON object", "get_state", kJson, R"({"a":[1,2]})", kLocalMain, "get_state", json{{"a", {1, 2}}}, {}},
        {"JSON scalar", "get_state", kJson, "42", kLocalMain, "get_state", json(42), {}},
        {"JSON without content type", "get_state", std::nullopt, "null", kLocalMain, "get_state", json(nullptr), {}},
        {"empty body is an empty object", "get_state", kJson, "", kLocalMain, "get_state", json::object(), {}},
        {"empty body, no content type", "x", std::nullopt, "", kRemoteMain, "x", json::object(), {}},
        {"raw bytes are kept as they are", "plugin%3Aapp%7Cversion", kRaw, nul_body, kLocalMain,
         "plugin:app|version", RawBytes{0x00, 0x01, 0xff}, {}},
        {"raw bytes, empty", "n", kRaw, "", kLocalMain, "n", RawBytes{}, {}},
        {"raw content type with invalid JSON body", "n", kRaw, "{", kRemoteMain, "n", RawBytes{'{'}, {}},
        // A request that goes on is refused later by the router; reading it refuses nothing.
        {"remote own command goes on to the router", "get_state", kJson, "{}", kRemoteMain, "get_state",
         json::object(), {}},
        {"decoded name with a slash", "a%2Fb", kJson, "{}", kLocalMain, "a/b", json::object(), {}},

        {"bad name", "bad%zz", kJson, "{}", kLocalMain, {}, {}, "bad command name"},
        {"NUL in name", "a%00", kJson, "{}", kLocalMain, {}, {}, "bad command name"},
        {"bad name beats unknown caller", "%", kJson, "{}", std::nullopt, {}, {}, "bad command name"},
        {"unknown caller", "get_state", kJson, "{}", std::nullopt, {}, {},
         "Command get_state not allowed by ACL"},
        {"unknown caller beats unreadable body", "get_state", kJson, std::nullopt, std::nullopt, {}, {},
         "Command get_state not allowed by ACL"},

        {"unreadable body, allowed local", "get_state", kJson, std::nullopt, kLocalMain, {}, {},
         "the arguments of get_state could not be read"},
        {"unreadable body, refused window", "plugin:app|version", kJson, std::nullopt, kLocalOther, {}, {},
         "Command plugin:app|version not allowed by ACL"},
        {"unreadable body, remote own command", "get_state", kRaw, std::nullopt, kRemoteMain, {}, {},
         "Command get_state not allowed by ACL"},
        {"unreadable body, remote granted", "plugin:app|name", kJson, std::nullopt, kRemoteMain, {}, {},
         "the arguments of plugin:app|name could not be read"},

        {"invalid JSON, allowed local", "get_state", kJson, "{", kLocalMain, {}, {},
         "the arguments of get_state are not valid JSON"},
        {"invalid JSON, no content type", "get_state", std::nullopt, "nope", kLocalMain, {}, {},
         "the arguments of get_state are not valid JSON"},
        {"invalid JSON, refused local window", "plugin:app|version", kJson, "{", kLocalOther, {}, {},
         "Command plugin:app|version not allowed by ACL"},
        {"invalid JSON, remote own command", "get_state", kJson, "{", kRemoteMain, {}, {},
         "Command get_state not allowed by ACL"},
        {"invalid JSON, remote even when granted", "plugin:app|name", kJson, "{", kRemoteMain, {}, {},
         "Command plugin:app|name not allowed by ACL"},
        {"invalid JSON, text content type", "get_state", "text/plain", "{", kLocalMain, {}, {},
         "the arguments of get_state are not valid JSON"},
        {"a lone surrogate half, shown as U+FFFD", "log_line", kJson, R"({"message":"v\ud800 \udc00"})", kLocalMain,
         "log_line", json{{"message", "v\xef\xbf\xbd \xef\xbf\xbd"}}, {}},

        {"nesting at the limit", "get_state", kJson, deepest, kLocalMain, "get_state", json::parse(deepest), {}},
        {"nested too deeply, granted plug-in", "plugin%3Aapp%7Cversion", kJson, too_deep, kLocalMain, {}, {},
         "the arguments of plugin:app|version are nested too deeply"},
        {"nested too deeply, refused window", "plugin%3Aapp%7Cversion", kJson, too_deep, kLocalOther, {}, {},
         "Command plugin:app|version not allowed by ACL"},
        {"nested too deeply, own command", "set_active_duration", kJson, too_deep, kLocalMain, {}, {},
         "the arguments of set_active_duration are nested too deeply"},
        {"nested one level too deeply", "get_state", kJson, one_too_deep, kLocalMain, {}, {},
         "the arguments of get_state are nested too deeply"},
        {"nested too deeply, remote", "get_state", kJson, too_deep, kRemoteMain, {}, {},
         "Command get_state not allowed by ACL"},

        {"name not UTF-8 in the rejection", "bad%FFname", kJson, "{", kRemoteMain, {}, {},
         "Command bad\xef\xbf\xbdname not allowed by ACL"},
        {"name not UTF-8, unreadable body", "%C3", kJson, std::nullopt, kLocalMain, {}, {},
         "the arguments of \xef\xbf\xbd could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result holds either an IpcRequest on success or an IpcRejection carrying the reply
        // body.
        const IpcRequestResult got = parse_ipc_request(c.encoded_name, c.content_type, c.body, table, c.caller);
        if (c.rejection) {
            ASSERT_TRUE(std::holds_alternative<IpcRejection>(got));
            const std::string& text = std::get<IpcRejection>(got).json;
            // The reply body is JSON text naming exactly the expected string.
            const json parsed = json::parse(text, nullptr, false);
            ASSERT_TRUE(parsed.is_string()) << text;
            EXPECT_EQ(parsed.get<std::string>(), *c.rejection);
            // Beyond its meaning, the reply must match Responder::json_string byte for byte. The
            // last two cases show that name bytes which are not UTF-8 appear as U+FFFD in the
            // text.
            EXPECT_EQ(text, Responder::json_string(*c.rejection));
        } else {
            ASSERT_TRUE(std::holds_alternative<IpcRequest>(got));
            const IpcRequest& request = std::get<IpcRequest>(got);
            EXPECT_EQ(request.name, *c.name);
            // Comparing args whole checks the kind (JSON or RawBytes) as well as the value, so raw
            // "{" never passes as JSON.
            EXPECT_EQ(request.args, *c.args);
        }
    }
}

}  // namespace
