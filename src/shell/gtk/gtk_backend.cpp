// GtkShellBackend: the shared web context, the window table, the main-thread task channel and the
// event delivery; the custom scheme's requests are answered in scheme_handler.cpp.
#include "shell/gtk/gtk_backend.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

#include "log/log.h"
#include "platform/end_process.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/web_process_size.h"
#include "util/json_depth.h"

namespace corvane::shell {

namespace {

// The most resident memory the web process may hold: the widget needs about 150 MB, so only a page
// that keeps growing (a framed site allocating without end) gets near it. Looked at with the
// delivery of events (the tick, once a second), at most every kSizeCheckEvery; a page that grows
// by 500 MB a second is ended at about 2 GB (bench/web_engine_notes.md).
constexpr uint64_t kWebProcessBoundMb = 1024;
constexpr std::chrono::seconds kSizeCheckEvery{2};

// The page-side part of the metadata: which window and web view the page lives in, and the key
// that its commands carry. Injected at document start into the main frame of the app's own pages
// only, so a document in a frame has no key and its commands are refused.
std::string metadata_script(const std::string& label, const std::string& command_key) {
    const nlohmann::json meta{{"windowLabel", label}, {"webviewLabel", label}, {"commandKey", command_key}};
    return "Object.defineProperty(window, '__CORVANE_METADATA__', {value: Object.freeze(" + meta.dump() +
           "), writable: false, configurable: false});";
}

// 128 bits from the system's random source, as 32 hex digits.
std::string new_command_key() {
    std::random_device source;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        char part[16];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
        key += part;
    }
    return key;
}

// No page of the app downloads anything, and a page of another origin in a frame (the update
// check's site) must not write files into the user's folders: a download is cancelled as it starts.
void cancel_download(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

GdkPixbuf* pixbuf_of(const Icon& icon) {
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != size_t(icon.width) * icon.height * 4) {
        return nullptr;
    }
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                  int(icon.height), int(icon.width) * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

}  // namespace

GtkShellBackend::GtkShellBackend(const AppContext& context, std::shared_ptr<EventHub> hub)
    : context_(context), hub_(std::move(hub)), main_thread_(std::this_thread::get_id()) {
    // One web process for all windows (see shared_process_view), no hardware acceleration and the
    // document-viewer cache model (pages come from memory; no page cache) keep the footprint down;
    // the engine's own memory-pressure settings are kept (the monitor itself is switched off in
    // engine_environment.cpp, and the web process's size is bounded by check_web_process_size).
    // The figures behind these choices are in bench/web_engine_notes.md.
    // The data manager is ephemeral: nothing of the engine is written to disk.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    g_object_unref(data);
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(web_context_, kScheme, &GtkShellBackend::on_scheme_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    // Only documents of the app's own scheme may load, frame, navigate to or fetch from it: a page
    // of another origin (the update check's site, whoever controls it) cannot reach the app's pages
    // or their command path at all.
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, kScheme);
    g_signal_connect(web_context_, "download-started", G_CALLBACK(cancel_download), nullptr);

    settings_ = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings_, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings_, FALSE);
    webkit_settings_set_enable_page_cache(settings_, FALSE);

    // Every page declares a dark colour scheme; the engine's own GTK widgets over a page (its
    // context menu, the pop-up list of a field) follow the toolkit's theme instead, so the theme's
    // dark variant is asked for. A theme the user names in GTK_THEME keeps its own variant.
    if (GtkSettings* toolkit = gtk_settings_get_default()) {
        g_object_set(toolkit, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    }

    hub_->set_deliver([this](const std::string& label, const std::string& event, const std::string& payload) {
        deliver_event(label, event, payload);
    });
}

GtkShellBackend::~GtkShellBackend() {
    hub_->set_deliver(nullptr);
    if (settings_) g_object_unref(settings_);
    if (web_context_) g_object_unref(web_context_);
}

bool GtkShellBackend::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

bool GtkShellBackend::run_on_main(std::function<void()> task) {
    if (!task) return false;
    if (is_main_thread()) {
        {
            std::lock_guard<std::mutex> hold(tasks_mutex_);
            if (loop_ended_) return false;
        }
        task();
        return true;
    }
    return post(std::move(task));
}

bool GtkShellBackend::post(std::function<void()> task) {
    std::lock_guard<std::mutex> hold(tasks_mutex_);
    if (loop_ended_) return false;
    tasks_.push_back(std::move(task));
    if (!drain_scheduled_) {
        drain_scheduled_ = true;
        // g_idle_add_full is safe from any thread; the source runs on the default main context.
        g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShellBackend::drain_tasks, this, nullptr);
    }
    return true;
}

gboolean GtkShellBackend::drain_tasks(gpointer self) {
    auto* backend = static_cast<GtkShellBackend*>(self);
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> hold(backend->tasks_mutex_);
            if (backend->tasks_.empty() || backend->loop_ended_) {
                backend->tasks_.clear();
                backend->drain_scheduled_ = false;
                return G_SOURCE_REMOVE;
            }
            task = std::move(backend->tasks_.front());
            backend->tasks_.pop_front();
        }
        task();
    }
}

void GtkShellBackend::mark_loop_ended() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard<std::mutex> hold(tasks_mutex_);
    loop_ended_ = true;
    dropped.swap(tasks_);
}

bool GtkShellBackend::request_exit(int code) {
    // Always queued, also from the main thread, so that a command asking to quit still replies.
    return post([this, code] {
        if (exit_handler_) exit_handler_(code);
    });
}

bool GtkShellBackend::emit(std::string_view event, std::string_view payload_json) {
    if (!EventHub::valid_event_name(event)) return false;
    // The payload reaches the pages as the very text given, key order included. It is run as part
    // of a script in each page, so it must be one JSON value, and one of bounded depth.
    if (!json_depth_within(payload_json) || !nlohmann::json::accept(payload_json)) return false;
    std::string name(event);
    std::string text(payload_json);
    return run_on_main([this, name = std::move(name), text = std::move(text)] {
        hub_->emit(name, text);
        check_web_process_size();
    });
}

// The engine's own bound on a web process's memory (WebKitMemoryPressureSettings) works only with
// its memory-pressure monitor, which engine_environment.cpp switches off for its cost; this look at
// /proc costs far less (bench/web_engine_notes.md).
void GtkShellBackend::check_web_process_size() {
    const auto now = std::chrono::steady_clock::now();
    if (now - size_checked_at_ < kSizeCheckEvery) return;
    size_checked_at_ = now;
    const std::optional<WebProcessSize> size = find_web_process(web_process_pid_);
    web_process_pid_ = size ? size->pid : 0;
    WebKitWebView* view = shared_process_view();
    if (!size || !view || size->resident_bytes <= kWebProcessBoundMb * 1024 * 1024) return;
    const std::string bound = std::to_string(kWebProcessBoundMb) + " MB";
    log_message("web process watch: the web process holds " + std::to_string(size->resident_bytes / (1024 * 1024)) +
                " MB, past " + bound + " \u2014 ending it");
    end_web_process(view, "grew past " + bound);
}

void GtkShellBackend::end_web_process(WebKitWebView* view, const std::string& why) {
    ending_reason_ = why;
    // Every window's web-process-terminated handler runs before this returns.
    webkit_web_view_terminate_web_process(view);
    ending_reason_.reset();
}

void GtkShellBackend::deliver_event(const std::string& webview_label, const std::string& event,
                                    const std::string& payload) {
    const std::shared_ptr<Window> found = get_window(webview_label);
    auto* window = static_cast<GtkShellWindow*>(found.get());
    if (!window || !window->view() || !shows_local_document(window->view())) return;
    window->run_page_script("window.__CORVANE_IPC__?.dispatchEvent(" + nlohmann::json(event).dump() + ", " +
                            payload + ");");
}

void GtkShellBackend::exit_now(int code) {
    if (exit_now_handler_) exit_now_handler_(code);
    platform::end_process(code);  // without a running shell there is nothing to clean up
}

bool GtkShellBackend::window_exists(std::string_view label) {
    std::lock_guard<std::mutex> hold(labels_mutex_);
    return std::find(labels_.begin(), labels_.end(), label) != labels_.end();
}

std::vector<std::string> GtkShellBackend::window_labels() {
    std::lock_guard<std::mutex> hold(labels_mutex_);
    return labels_;
}

std::shared_ptr<Window> GtkShellBackend::get_window(std::string_view label) {
    for (const auto& [name, window] : windows_) {
        if (name == label) return window;
    }
    return nullptr;
}

WebKitWebView* GtkShellBackend::shared_process_view() const {
    // One web process for all windows: the break window then costs ~30 MB less (see
    // bench/web_engine_notes.md). The engine's known stall of related views, a page whose module
    // awaits a custom-scheme fetch at its top level spinning the shared process, does not apply: no
    // page of the program awaits at its top level, and the window and end-to-end tests keep several
    // pages' commands answered while windows come and go.
    for (const auto& entry : windows_) {
        if (WebKitWebView* view = entry.second->view()) return view;
    }
    return nullptr;
}

std::shared_ptr<GtkShellWindow> GtkShellBackend::window_of_view(WebKitWebView* view) {
    for (const auto& entry : windows_) {
        if (entry.second->view() == view) return entry.second;
    }
    return nullptr;
}

void GtkShellBackend::forget_window(const std::string& label) {
    std::erase_if(windows_, [&](const auto& entry) { return entry.first == label; });
    std::lock_guard<std::mutex> hold(labels_mutex_);
    std::erase(labels_, label);
}

void GtkShellBackend::page_replaced(const std::string& webview_label) { hub_->forget_webview(webview_label); }

std::string GtkShellBackend::page_uri(std::string_view page) {
    while (!page.empty() && page.front() == '/') page.remove_prefix(1);
    return std::string(kOrigin) + "/" + std::string(page);
}

bool GtkShellBackend::is_app_url(std::string_view url) {
    const std::string_view origin(kOrigin);
    return url.starts_with(origin) && (url.size() == origin.size() || url[origin.size()] == '/');
}

bool GtkShellBackend::shows_local_document(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && is_app_url(uri);
}

// The engine's UI process ends a web process that names a file address which that process was
// never given through the API. A frame of another origin (the update check's site) can have its
// load redirected to a file address: the engine refuses that redirect inside the web process, but
// its report of the refused load names the address, and the shared web process of every window
// would be ended for it, before any policy or content rule is asked. An empty document whose base
// is file:/// gives the process that leave for every file address. It grants no access: the web
// process runs without the engine's sandbox, the engine still refuses file loads from other origins,
// and the navigation policy still keeps every main frame on the app's own pages (the empty document
// itself is refused there and replaced by the page's load at once). The leave belongs to the
// process, so it is given again with every load that may start a new one.
void GtkShellBackend::load_page(WebKitWebView* view, const std::string& uri) {
    webkit_web_view_load_html(view, "", "file:///");
    webkit_web_view_load_uri(view, uri.c_str());
}

Result<std::shared_ptr<Window>> GtkShellBackend::build_window(const WindowSpec& window_spec) {
    if (!is_main_thread()) return make_error("windows can only be built on the main thread");
    if (window_spec.label.empty()) return make_error("a window needs a label");
    if (get_window(window_spec.label)) return make_error("a window labelled '" + window_spec.label + "' already exists");
    if (window_spec.inner_size.width <= 0 || window_spec.inner_size.height <= 0) {
        return make_error("window '" + window_spec.label + "' has no size");
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string command_key = new_command_key();
    const std::string meta = metadata_script(window_spec.label, command_key);
    const std::string allow = std::string(kOrigin) + "/*";
    const char* allow_list[] = {allow.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(meta.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list,
                                                      nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    // Every view shares the web process of the first one (see shared_process_view).
    WebKitWebView* related = shared_process_view();
    GObject* object =
        related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings_,
                                        "user-content-manager", content, nullptr))
                : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "settings", settings_,
                                        "user-content-manager", content, nullptr));
    g_object_unref(content);
    WebKitWebView* view = WEBKIT_WEB_VIEW(object);
    if (window_spec.background) {
        const GdkRGBA colour{window_spec.background->r / 255.0, window_spec.background->g / 255.0, window_spec.background->b / 255.0,
                             window_spec.background->a / 255.0};
        webkit_web_view_set_background_color(view, &colour);
    }

    GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtk_window = GTK_WINDOW(toplevel);
    gtk_window_set_title(gtk_window, window_spec.title.c_str());
    gtk_window_set_default_size(gtk_window, std::max(1, int(window_spec.inner_size.width + 0.5)),
                                std::max(1, int(window_spec.inner_size.height + 0.5)));
    gtk_window_set_decorated(gtk_window, window_spec.decorations);
    gtk_window_set_keep_above(gtk_window, window_spec.always_on_top);
    gtk_window_set_focus_on_map(gtk_window, window_spec.focused);
    gtk_window_set_accept_focus(gtk_window, TRUE);
    if (window_spec.centred) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    if (window_spec.background) {
        // The toplevel itself also paints the colour until the web view has drawn its first frame.
        const GdkRGBA colour{window_spec.background->r / 255.0, window_spec.background->g / 255.0, window_spec.background->b / 255.0,
                             1.0};
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_override_background_color(toplevel, GTK_STATE_FLAG_NORMAL, &colour);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    const Icon* icon = window_spec.icon ? window_spec.icon : &context_.default_icon;
    if (GdkPixbuf* pixbuf = pixbuf_of(*icon)) {
        gtk_window_set_icon(gtk_window, pixbuf);
        g_object_unref(pixbuf);
    }
    gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(view));

    auto window = std::make_shared<GtkShellWindow>(*this, window_spec.label, command_key);
    window->attach(toplevel, view, window_spec);
    windows_.emplace_back(window_spec.label, window);
    {
        std::lock_guard<std::mutex> hold(labels_mutex_);
        labels_.push_back(window_spec.label);
    }

    gtk_widget_show(GTK_WIDGET(view));
    if (window_spec.visible) {
        gtk_widget_show(toplevel);
        if (window_spec.focused) gtk_window_present(gtk_window);
    }
    // Loaded once the window is shown: starting the page's load (and with the first window the web
    // and network processes) takes 50-70 ms, which the window need not wait for to appear.
    load_page(view, page_uri(window_spec.page));
    return std::shared_ptr<Window>(window);
}

}  // namespace corvane::shell
