// libFuzzer target of the page command channel's request handling, from the request address and
// body to the router. The address "corvane://localhost/<path>" is parsed as the GTK backend's
// scheme handler does (path kept encoded; the backend itself needs a live web view), and a path
// under "/ipc/" goes through parse_ipc_request, the same reading of name, body and content type
// the scheme handler uses; an accepted request goes through CommandRouter with the shell's
// built-in plug-ins and a permission table that grants a few plug-in commands to window "main".
// It checks that nothing crashes, that every request is answered exactly once with JSON text, and
// that the name decoder agrees with GLib's g_uri_unescape_string (no illegal characters).
//
// Input layout: byte 0: bit 0 raw body ("application/octet-stream", else "application/json"),
// bit 1 local caller, bit 2 window "other", bit 3 body unreadable, bit 4 no content type, bit 5
// no known caller; then the path (after "corvane://localhost") up to the first line feed; the
// rest is the body.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "shell/builtin_plugins.h"
#include "shell/command_router.h"
#include "shell/event_hub.h"
#include "shell/ipc_request.h"

namespace {

using namespace corvane;
using namespace corvane::shell;

void check(bool condition) {
    if (!condition) std::abort();
}

PermissionTable fuzz_permissions() {
    PermissionTable t;
    CommandGrant main_only;
    main_only.windows = {"main"};
    for (const char* key : {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                            "plugin:event|emit_to", "plugin:app|version", "plugin:app|name"}) {
        t.allowed[key].push_back(main_only);
    }
    return t;
}

struct World {
    PermissionTable permissions = fuzz_permissions();
    std::shared_ptr<EventHub> hub = std::make_shared<EventHub>();
    CommandRouter router{permissions, builtin_plugins(hub, AppContext{}), [](PageCommand& command) {
                             if (command.name != "get_state") return false;
                             command.reply.resolve_json("{}");
                             return true;
                         }};
};

struct Reply {
    int count = 0;
    std::string json;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t line_end = rest.find('\n');
    const std::string path_part(rest.substr(0, line_end));
    const std::string body(line_end == std::string_view::npos ? std::string_view{} : rest.substr(line_end + 1));

    // The address, as the scheme handler reads it.
    const std::string uri = "corvane://localhost" + path_part;
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr);
    if (!parsed) return 0;
    const char* host = g_uri_get_host(parsed);
    const std::string path = g_uri_get_path(parsed) ? g_uri_get_path(parsed) : "";
    const bool our_host = host && std::string_view(host) == "localhost" && g_uri_get_port(parsed) == -1;
    g_uri_unref(parsed);
    if (!our_host || !std::string_view(path).starts_with("/ipc/")) return 0;
    const std::string encoded_name = path.substr(5);

    // The own decoder must give what GLib gives (a path from g_uri_parse holds no NUL byte).
    char* glib_decoded = g_uri_unescape_string(encoded_name.c_str(), nullptr);
    const std::optional<std::string> decoded = decode_ipc_name(encoded_name);
    check(glib_decoded ? decoded && *decoded == glib_decoded : !decoded);
    g_free(glib_decoded);

    const std::string label = (flags & 4) ? "other" : "main";
    std::optional<CommandCaller> caller;
    if (!(flags & 32)) caller = CommandCaller{label, label, (flags & 2) != 0, "corvane://localhost/index.html"};
    const std::optional<std::string_view> content_type =
        (flags & 16) ? std::nullopt
                     : std::optional<std::string_view>((flags & 1) ? "application/octet-stream" : "application/json");
    const std::optional<std::string_view> body_bytes =
        (flags & 8) ? std::nullopt : std::optional<std::string_view>(body);

    Reply reply;
    IpcRequestResult result = parse_ipc_request(encoded_name, content_type, body_bytes, world.permissions, caller);
    if (IpcRejection* rejection = std::get_if<IpcRejection>(&result)) {
        // Sent as it stands by the scheme handler.
        ++reply.count;
        reply.json = std::move(rejection->json);
    } else {
        IpcRequest& request = std::get<IpcRequest>(result);
        check(caller.has_value() && decoded && request.name == *decoded);
        PageCommand command;
        command.name = std::move(request.name);
        command.args = std::move(request.args);
        command.window_label = label;
        command.webview_label = label;
        command.reply = Responder([&reply](bool, std::string text) {
            ++reply.count;
            reply.json = std::move(text);
        });
        world.router.route(command, *caller);
    }
    check(reply.count == 1);
    check(!nlohmann::json::parse(reply.json, nullptr, false).is_discarded());
    return 0;
}
