// The process's GLib log writer; see fatal_messages.h. GLib calls the writer without a lock of its
// own held, and a message logged from inside the writer (on the same thread) goes to GLib's fallback
// writer, not here again.
#include "shell/gtk/fatal_messages.h"

#include <glib.h>

#include <cstring>

namespace corvane::shell {

namespace {

// Written once, before the writer is installed (GLib's lock around the writer then orders the two
// for every thread that logs); only read afterwards.
FatalMessageHandler& fatal_handler() {
    static FatalMessageHandler handler;
    return handler;
}

// The text of a field of a log message; GLib gives the length, or -1 for a NUL-terminated text.
std::string_view field_text(const GLogField& field) {
    if (field.value == nullptr) return {};
    const char* text = static_cast<const char*>(field.value);
    if (field.length < 0) return std::string_view(text);
    return std::string_view(text, static_cast<size_t>(field.length));
}

GLogWriterOutput write_log_message(GLogLevelFlags level, const GLogField* fields, gsize n_fields,
                                   gpointer user_data) {
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL)) == 0) {
        return g_log_writer_default(level, fields, n_fields, user_data);
    }
    // GLib's default writer would end the process itself once the message is out; the standard
    // streams' writer only writes it.
    (void)g_log_writer_standard_streams(level, fields, n_fields, user_data);
    std::string_view domain;
    std::string_view message;
    for (gsize i = 0; i < n_fields; ++i) {
        if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = field_text(fields[i]);
        else if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = field_text(fields[i]);
    }
    fatal_handler()(domain, message);
    return G_LOG_WRITER_HANDLED;  // reached only if the handler broke its contract: GLib ends the process
}

}  // namespace

void divert_fatal_messages(FatalMessageHandler handler) {
    fatal_handler() = std::move(handler);
    g_log_set_writer_func(write_log_message, nullptr, nullptr);
}

}  // namespace corvane::shell
