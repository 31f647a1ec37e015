// Reading a page command request: name decoding, arguments by content type, and the choice of
// rejection text (see ipc_request.h for the order of the tests).
#include "shell/ipc_request.h"

#include "util/json_depth.h"
#include "util/json_surrogates.h"

namespace corvane::shell {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

IpcRejection refuse(std::string_view text) {
    return IpcRejection{Responder::json_string(text)};
}

std::string acl_refusal(const std::string& name) {
    return "Command " + name + " not allowed by ACL";
}

}  // namespace

std::optional<std::string> decode_ipc_name(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '%') {
            if (i + 2 >= encoded.size()) return std::nullopt;
            const int high = hex_value(encoded[i + 1]);
            const int low = hex_value(encoded[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = char(high * 16 + low);
            i += 2;
        }
        // A NUL would cut the name short wherever it is handled as C text.
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

IpcRequestResult parse_ipc_request(std::string_view encoded_name, std::optional<std::string_view> content_type,
                                   std::optional<std::string_view> body, const PermissionTable& permissions,
                                   const std::optional<CommandCaller>& caller) {
    std::optional<std::string> decoded = decode_ipc_name(encoded_name);
    if (!decoded) return refuse("bad command name");
    std::string name = std::move(*decoded);
    if (!caller) return refuse(acl_refusal(name));

    if (!body) {
        const Status allowed = check_command(permissions, name, *caller);
        if (!allowed) return refuse(allowed.error().message);
        return refuse("the arguments of " + name + " could not be read");
    }
    if (content_type && *content_type == "application/octet-stream") {
        return IpcRequest{std::move(name), RawBytes(body->begin(), body->end())};
    }
    if (body->empty()) return IpcRequest{std::move(name), nlohmann::json::object()};

    // Arguments that cannot be read as JSON: a remote caller only learns that it may not call.
    auto unreadable = [&](std::string_view why) -> IpcRequestResult {
        if (!caller->local) return refuse(acl_refusal(name));
        const Status allowed = check_command(permissions, name, *caller);
        if (!allowed) return refuse(allowed.error().message);
        return refuse("the arguments of " + name + " " + std::string(why));
    };
    // Checked before parsing: a value nested too deeply would exhaust the stack wherever it is
    // later copied, compared or written.
    if (!json_depth_within(*body)) return unreadable("are nested too deeply");
    // A lone surrogate half in a page's text (what another site sent it, typically) is kept visibly
    // as U+FFFD rather than costing the whole command.
    const std::optional<std::string> repaired = replace_lone_surrogate_escapes(*body);
    nlohmann::json args = nlohmann::json::parse(repaired ? std::string_view(*repaired) : *body, nullptr, false);
    if (args.is_discarded()) return unreadable("are not valid JSON");
    return IpcRequest{std::move(name), std::move(args)};
}

}  // namespace corvane::shell
