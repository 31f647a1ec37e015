// The URL-opener plug-in: "plugin:opener|open_url" {url, with?} tests the address against the
// opener's global URL scope of the permission table and hands it to the desktop's default handler.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/shell.h"

namespace corvane::shell {

// What one open_url call asks for.
struct OpenUrlRequest {
    std::string url;
    std::optional<std::string> with;  // an application to open it with; absent or null: none
};

// Decodes the arguments {url: string, with?: string|null}.
Result<OpenUrlRequest> parse_open_url_args(const InvokeArgs& args);

// How an allowed address is opened; the default is open_uri_with_default_handler.
using OpenUriFn = std::function<Status(const std::string& uri)>;

// The plug-in ("opener"). Its set-up keeps the permission table of the context; a call refused by
// the scope fails with "Not allowed to open url {url}" (+ " with {with}") and opens nothing.
Plugin make_opener_plugin();
Plugin make_opener_plugin(OpenUriFn open);

}  // namespace corvane::shell
