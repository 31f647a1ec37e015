// libFuzzer target of the page command channel's request handling, from the request address and
// body to the router. The steps are those of the GTK backend's scheme handler (the backend itself
// needs a live web view): the address "corvane://localhost/<path>" is parsed with its path kept
// encoded, a path under "/ipc/" is percent-decoded into the command name, the body becomes raw
// bytes for "application/octet-stream" and a JSON value otherwise (empty: no arguments; not JSON:
// a rejection), and the command goes through CommandRouter with the shell's built-in plug-ins and
// a permission table that grants a few plug-in commands to window "main".
// It checks that nothing crashes and that every request is answered exactly once with JSON text.
//
// Input layout: byte 0: bit 0 raw body, bit 1 local caller, bit 2 window "other"; then the path
// (after "corvane://localhost") up to the first line feed; the rest is the body.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "shell/builtin_plugins.h"
#include "shell/command_router.h"
#include "shell/event_hub.h"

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
    char* decoded = g_uri_unescape_string(path.substr(5).c_str(), nullptr);
    if (!decoded) return 0;
    const std::string name(decoded);
    g_free(decoded);

    Reply reply;
    PageCommand command;
    command.name = name;
    command.window_label = (flags & 4) ? "other" : "main";
    command.webview_label = command.window_label;
    command.reply = Responder([&reply](bool, std::string text) {
        ++reply.count;
        reply.json = std::move(text);
    });
    const CommandCaller caller{command.window_label, command.webview_label, (flags & 2) != 0,
                               "corvane://localhost/index.html"};

    if (flags & 1) {
        command.args = RawBytes(body.begin(), body.end());
        world.router.route(command, caller);
    } else if (body.empty()) {
        world.router.route(command, caller);
    } else {
        nlohmann::json args = nlohmann::json::parse(body, nullptr, false);
        if (args.is_discarded()) {
            command.reply.reject("the arguments of " + name + " are not valid JSON");
        } else {
            command.args = std::move(args);
            world.router.route(command, caller);
        }
    }
    check(reply.count == 1);
    check(!nlohmann::json::parse(reply.json, nullptr, false).is_discarded());
    return 0;
}
