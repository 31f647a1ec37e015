// GLib's fatal messages, the way the web engine ends the process: WebKitGTK (and GTK and GLib
// beneath it) meets a failure it does not handle with g_error, for instance when a web process dies
// before it has reported its id, or when memory runs out. GLib writes the message and then ends the
// process with a trap (exit status 133), so that nothing of the program's own would run any more.
// The process's GLib log writer hands such a message to the shell first, on the thread that logged
// it; every other message goes on to GLib's default writer unchanged.
#pragma once

#include <functional>
#include <string_view>

namespace corvane::shell {

// Called with a fatal message's log domain (empty when it has none) and text, as GLib received
// them, on the thread that logged it, which may be any thread. It must not return: g_error never
// returns to its caller, so the process has to end inside it. Should it return, GLib ends the
// process as it would have.
using FatalMessageHandler = std::function<void(std::string_view domain, std::string_view message)>;

// Makes the process's GLib log writer (g_log_set_writer_func) the one that hands every fatal
// message (level ERROR, or flagged fatal by its sender) to `handler`, after writing it to standard
// error the way GLib does. Every other message goes to GLib's default writer, which writes or drops
// it as it always has. This covers both ways of logging: the structured calls reach the writer
// directly, and g_log (WebKitGTK's) reaches it through GLib's default log handler. GLib takes one
// writer per process and ends the process at a second one (libraries must set none): call this
// once. Other threads may log meanwhile; GLib hands the writer no message before `handler` is kept.
void divert_fatal_messages(FatalMessageHandler handler);

}  // namespace corvane::shell
