// open_uri_with_default_handler through GIO's g_app_info_launch_default_for_uri.
#include "shell/plugins/open_uri_gio.h"

#include <gio/gio.h>

namespace corvane::shell {

Status open_uri_with_default_handler(const std::string& uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return Ok{};
    std::string reason = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return make_error("failed to open url " + uri + ": " + reason);
}

}  // namespace corvane::shell
