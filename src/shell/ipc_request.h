// The toolkit-free reading of a page command request posted to corvane://localhost/ipc/<name>:
// the command name decoded from the address, the arguments taken from the body (raw bytes or a
// JSON value by content type), and, when the request cannot be served, the exact rejection the
// page gets. The GTK backend's scheme handler supplies what the engine tells it and sends the
// result; the fuzz target of the channel calls the same code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app_context/permissions.h"
#include "shell/page_command.h"

namespace corvane::shell {

// Percent-decodes a command name as it stands in the request path. "%XY" (hex digits of either
// case) becomes byte XY, "+" stays "+", every other byte is kept, and a decoded "/" is allowed.
// Nothing when a "%" is not followed by two hex digits or when the result holds a NUL byte
// (encoded as "%00" or given literally). Decoded bytes need not be UTF-8.
std::optional<std::string> decode_ipc_name(std::string_view encoded);

// A request that goes on to the command router.
struct IpcRequest {
    std::string name;
    InvokeArgs args = nlohmann::json::object();
};

// A request answered at once with HTTP 400; `json` is the reply body (a JSON string).
struct IpcRejection {
    std::string json;
};

using IpcRequestResult = std::variant<IpcRequest, IpcRejection>;

// Reads one page command request.
//  `encoded_name`: the path after "/ipc/", still percent-encoded.
//  `content_type`: the media type of the body, if the request named one.
//  `body`: the body bytes; nothing when it could not be read.
//  `permissions`, `caller`: the permission table and the calling page; no caller when the request
//    came from no window the shell knows (or the shell is shutting down).
// The rejections, in the order they are tested:
//  1. a name that does not decode: "bad command name";
//  2. no caller: "Command {name} not allowed by ACL";
//  3. an unreadable body: the caller's refusal when the permission table refuses the name,
//     otherwise "the arguments of {name} could not be read";
//  4. a body that is not JSON (content type other than "application/octet-stream", body not
//     empty): for a remote caller always "Command {name} not allowed by ACL" (a remote page learns
//     nothing about which names it may call from how its arguments are read); for a local caller
//     its refusal when refused, otherwise "the arguments of {name} are not valid JSON";
//  5. a body nested more than MAX_JSON_DEPTH levels deep (util/json_depth.h): as 4, with "the
//     arguments of {name} are nested too deeply" for a local caller.
// Otherwise the arguments are the raw bytes for "application/octet-stream", an empty JSON object
// for an empty body, and the parsed JSON value for anything else. Names in the texts are written
// with U+FFFD for bytes that are not UTF-8 (Responder::json_string).
IpcRequestResult parse_ipc_request(std::string_view encoded_name, std::optional<std::string_view> content_type,
                                   std::optional<std::string_view> body, const PermissionTable& permissions,
                                   const std::optional<CommandCaller>& caller);

}  // namespace corvane::shell
