// The custom scheme corvane://localhost: GET requests are answered from the embedded asset table
// by the serving rules; POST requests to /ipc/<name> are page commands, read by parse_ipc_request
// (shell/ipc_request.h) from what this handler gathers from the engine. The caller of a command is
// known only from what the engine supplies: the web view that made the request (its window and
// web view label), the request's Origin and Referer headers, the URI of that view's main-frame
// document and the window's command key, which only the top document of the window knows. A
// command is local only when all of them name the app's origin (an absent Origin is allowed, see
// serve_command) and the key is the window's; a frame of any origin, or a navigated-away page, is
// remote.
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/gtk_window.h"
#include "shell/ipc_request.h"

namespace corvane::shell {

namespace {

constexpr std::string_view kIpcPrefix = "/ipc/";
constexpr gsize kMaxBody = 16 * 1024 * 1024;

void finish_bytes(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& body,
                  const char* content_type) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(body.size()));
    webkit_uri_scheme_response_set_status(response, guint(status), reason);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", GtkShellBackend::kOrigin);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void finish_not_found(WebKitURISchemeRequest* request, const std::string& what) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", what.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// The whole request body, or nothing when it cannot be read or is too large.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    std::string body;
    if (!stream) return body;
    char chunk[16384];
    for (;;) {
        gsize got = 0;
        GError* error = nullptr;
        const gboolean ok = g_input_stream_read_all(stream, chunk, sizeof chunk, &got, nullptr, &error);
        if (!ok) {
            g_error_free(error);
            g_object_unref(stream);
            return std::nullopt;
        }
        body.append(chunk, got);
        if (body.size() > kMaxBody) {
            g_object_unref(stream);
            return std::nullopt;
        }
        if (got < sizeof chunk) break;
    }
    g_object_unref(stream);
    return body;
}

// One pending reply: finishes the scheme request exactly once, on the main thread. If every
// responder copy is dropped without a reply, the page still gets a rejection.
struct PendingReply {
    GtkShellBackend* backend;
    WebKitURISchemeRequest* request;
    std::string name;
    bool done = false;

    PendingReply(GtkShellBackend* b, WebKitURISchemeRequest* r, std::string n)
        : backend(b), request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))), name(std::move(n)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void finish(bool ok, std::string json) {
        if (done) return;
        done = true;
        WebKitURISchemeRequest* req = request;
        request = nullptr;
        auto send = [req, ok, json = std::move(json)] {
            finish_bytes(req, ok ? 200 : 400, ok ? "OK" : "Bad Request", json, "application/json");
            g_object_unref(req);
        };
        if (backend->is_main_thread()) {
            send();
        } else if (!backend->run_on_main(send)) {
            // The loop is gone; nobody waits for the answer any more.
        }
    }
    ~PendingReply() {
        if (!done) finish(false, Responder::json_string("Command " + name + " gave no reply"));
    }
};

}  // namespace

void GtkShellBackend::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<GtkShellBackend*>(self)->serve_request(request);
}

void GtkShellBackend::serve_request(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr) : nullptr;
    if (!parsed) return finish_not_found(request, "bad address");
    const char* host = g_uri_get_host(parsed);
    const std::string path = g_uri_get_path(parsed) ? g_uri_get_path(parsed) : "";
    const bool our_host = host && std::string_view(host) == "localhost" && g_uri_get_port(parsed) == -1;
    g_uri_unref(parsed);
    if (!our_host) return finish_not_found(request, "unknown host");

    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const bool post = method && std::string_view(method) == "POST";
    if (std::string_view(path).starts_with(kIpcPrefix)) {
        if (!post) return finish_not_found(request, "commands are posted");
        return serve_command(request, path.substr(kIpcPrefix.size()));
    }
    serve_asset_request(request, path);
}

void GtkShellBackend::serve_asset_request(WebKitURISchemeRequest* request, const std::string& path) {
    char* decoded = g_uri_unescape_string(path.c_str(), nullptr);
    if (!decoded) return finish_not_found(request, "bad path");
    const std::string plain(decoded);
    g_free(decoded);
    const std::optional<ServedAsset> asset = serve_asset(*context_.assets, plain);
    if (!asset) return finish_not_found(request, "no page at " + plain);
    finish_bytes(request, 200, "OK", asset->body, asset->content_type.c_str());
}

void GtkShellBackend::serve_command(WebKitURISchemeRequest* request, const std::string& encoded_name) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const std::shared_ptr<GtkShellWindow> window = view ? window_of_view(view) : nullptr;
    const std::shared_ptr<AppCore> core = core_.lock();
    const bool served = window && router_ && core;

    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const char* content_type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
    const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    const char* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
    const char* key = headers ? soup_message_headers_get_one(headers, kCommandKeyHeader) : nullptr;
    // WebKitGTK sends no Origin header on a same-origin POST to a custom scheme, but it does on
    // every cross-origin fetch, and it always names the requesting document in Referer (a page can
    // only narrow that to its own URL or drop it). So: an Origin, when present, must be ours; the
    // Referer must be one of our pages; the view's main-frame document must be one of ours; and the
    // request must carry the window's key, which a document in a frame (even a copy of one of our
    // pages) does not have.
    const bool local = served && (!origin || std::string_view(origin) == kOrigin) && referer &&
                       is_app_url(referer) && shows_local_document(view) && key &&
                       std::string_view(key) == window->command_key();
    const std::string label = window ? window->label() : std::string();
    std::optional<CommandCaller> caller;
    if (served) caller = CommandCaller{label, label, local, page_uri ? page_uri : ""};

    const std::optional<std::string> body = read_body(request);
    IpcRequestResult parsed =
        parse_ipc_request(encoded_name, content_type ? std::optional<std::string_view>(content_type) : std::nullopt,
                          body ? std::optional<std::string_view>(*body) : std::nullopt, context_.permissions, caller);
    if (const IpcRejection* rejection = std::get_if<IpcRejection>(&parsed)) {
        return finish_bytes(request, 400, "Bad Request", rejection->json, "application/json");
    }
    IpcRequest& ipc = std::get<IpcRequest>(parsed);
    auto pending = std::make_shared<PendingReply>(this, request, ipc.name);

    PageCommand command;
    command.name = std::move(ipc.name);
    command.args = std::move(ipc.args);
    command.window_label = label;
    command.webview_label = label;
    command.app = AppHandle(core);
    command.reply = Responder([pending](bool ok, std::string json) { pending->finish(ok, std::move(json)); });
    router_->route(command, *caller);
}

}  // namespace corvane::shell
