// The URL opener's glue: argument decoding, the scope test (check_open_url over the permission
// table that set-up received) and the hand-over to the opening function.
#include "shell/plugins/opener_plugin.h"

#include <memory>
#include <mutex>

#include "app_context/permissions.h"
#include "shell/plugins/open_uri_gio.h"

namespace corvane::shell {

namespace {

using nlohmann::json;

struct OpenerState {
    std::mutex mutex;
    std::shared_ptr<const PermissionTable> permissions;  // null until set-up ran: nothing opens
};

}  // namespace

Result<OpenUrlRequest> parse_open_url_args(const InvokeArgs& args) {
    const json* object = std::get_if<json>(&args);
    if (object == nullptr || !object->is_object()) {
        return make_error("invalid arguments for plugin:opener|open_url: expected a JSON object");
    }
    const auto url = object->find("url");
    if (url == object->end() || !url->is_string()) {
        return make_error("invalid arguments for plugin:opener|open_url: 'url' must be a string");
    }
    OpenUrlRequest request{url->get<std::string>(), std::nullopt};
    if (const auto with = object->find("with"); with != object->end() && !with->is_null()) {
        if (!with->is_string()) {
            return make_error("invalid arguments for plugin:opener|open_url: 'with' must be a string");
        }
        request.with = with->get<std::string>();
    }
    return request;
}

Plugin make_opener_plugin() { return make_opener_plugin(open_uri_with_default_handler); }

Plugin make_opener_plugin(OpenUriFn open) {
    auto state = std::make_shared<OpenerState>();
    Plugin plugin;
    plugin.name = "opener";
    plugin.setup = [state](const AppHandle&, const AppContext& context) -> Status {
        std::lock_guard<std::mutex> hold(state->mutex);
        state->permissions = std::make_shared<const PermissionTable>(context.permissions);
        return Ok{};
    };
    plugin.invoke = [state, open = std::move(open)](PageCommand& cmd, std::string_view command) {
        if (command != "open_url") {
            cmd.reply.reject("Command plugin:opener|" + std::string(command) + " not found");
            return;
        }
        auto request = parse_open_url_args(cmd.args);
        if (!request) {
            cmd.reply.reject(request.error().message);
            return;
        }
        std::shared_ptr<const PermissionTable> permissions;
        {
            std::lock_guard<std::mutex> hold(state->mutex);
            permissions = state->permissions;
        }
        std::string refusal = "Not allowed to open url " + request->url;
        if (request->with) refusal += " with " + *request->with;
        if (!permissions) {
            cmd.reply.reject(refusal);
            return;
        }
        std::optional<std::string_view> with;
        if (request->with) with = *request->with;
        auto allowed = check_open_url(*permissions, request->url, with);
        if (!allowed) {
            cmd.reply.reject(allowed.error().message);
            return;
        }
        // The scope names no application, so a call with one never gets here; should a scope
        // allow it one day, we still only know the default handler and say so.
        if (request->with) {
            cmd.reply.reject("opening with a named application is not supported: " + *request->with);
            return;
        }
        auto opened = open(request->url);
        if (!opened) {
            cmd.reply.reject(opened.error().message);
            return;
        }
        cmd.reply.resolve_json("null");
    };
    return plugin;
}

}  // namespace corvane::shell
