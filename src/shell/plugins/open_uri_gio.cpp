// open_uri_with_default_handler through GIO's g_app_info_launch_default_for_uri, with a launch
// context that takes the program's own environment variables (the engine's settings, see
// shell/own_environment.h) out of the environment the handler starts with.
#include "shell/plugins/open_uri_gio.h"

#include <gio/gio.h>

#include "shell/own_environment.h"

namespace corvane::shell {

Status open_uri_with_default_handler(const std::string& uri) {
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const std::string& name : own_environment_variables()) g_app_launch_context_unsetenv(context, name.c_str());
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
    g_object_unref(context);
    if (launched) return Ok{};
    std::string reason = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return make_error("failed to open url " + uri + ": " + reason);
}

}  // namespace corvane::shell
