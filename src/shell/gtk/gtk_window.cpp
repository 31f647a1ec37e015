// GtkShellWindow: window requests on a GTK toplevel and its web view, and window events from GTK
// signals. Sizes handed to GTK are logical pixels; physical pixels are logical times the
// monitor's integer scale factor. A window that is not resizable keeps GTK's own resizable flag
// on and is pinned instead by equal minimum and maximum size hints, so that a size request still
// changes it (GTK ignores resize requests of a non-resizable window and sizes it to its content).
// A window keeps its place and its always-on-top state across hide and show: window managers drop
// _NET_WM_STATE when a window is withdrawn and place a newly mapped window anew, so both are put
// back when it is shown; so is a maximised state that the program asked for. The size a maximised
// window had before is followed, so that the program can give it back. No page opens a script
// dialog (alert, confirm, prompt, the leave-page question) or the print dialog: the program's pages
// use none, and one opened by a framed site would sit over the widget, or (printing) hold the main
// loop in a modal loop of its own. Move and resize drags are handed to the window manager only
// while the primary button is still down; one started after the release would hold the window to
// the pointer until the next click. A window whose web process ends loads its page again by itself;
// a process that stops answering the window's scripts is ended, so that it comes back the same way.
#include "shell/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "log/log.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/page_reload_pause.h"

namespace corvane::shell {

namespace {
int to_pixels(double logical) { return std::max(1, static_cast<int>(std::lround(logical))); }

// A length of time for a log line, in seconds with one decimal: "2.4 s".
std::string seconds_text(std::chrono::steady_clock::duration length) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(length).count());
    return text;
}

// A script of the window on its way through the engine; freed when the engine reports it done.
struct PendingScript {
    std::weak_ptr<GtkShellWindow> window;
    unsigned generation;
};
}  // namespace

GtkShellWindow::GtkShellWindow(GtkShellBackend& backend, std::string label, std::string command_key)
    : backend_(backend), label_(std::move(label)), command_key_(std::move(command_key)) {}

GtkShellWindow::~GtkShellWindow() {
    cancel_reload();
    stop_probing();
}

void GtkShellWindow::attach(GtkWidget* window, WebKitWebView* view, const WindowSpec& window_spec) {
    window_ = window;
    view_ = view;
    resizable_ = window_spec.resizable;
    decorated_ = window_spec.decorations;
    above_ = window_spec.always_on_top;
    min_size_ = window_spec.min_size;
    fixed_size_ = window_spec.inner_size;
    page_uri_ = GtkShellBackend::page_uri(window_spec.page);
    recovered_uri_ = page_uri_ + "#recovered";
    reload_uri_ = page_uri_;
    loaded_at_ = std::chrono::steady_clock::now();
    apply_size_hints();
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_changed), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
    g_signal_connect(view_, "print", G_CALLBACK(on_print), this);
}

void GtkShellWindow::apply_size_hints() {
    if (!window_) return;
    GdkGeometry geometry{};
    int mask = 0;
    if (min_size_) {
        geometry.min_width = to_pixels(min_size_->width);
        geometry.min_height = to_pixels(min_size_->height);
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (!resizable_) {
        geometry.min_width = geometry.max_width = to_pixels(fixed_size_.width);
        geometry.min_height = geometry.max_height = to_pixels(fixed_size_.height);
        mask |= GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

bool GtkShellWindow::show() {
    if (!window_) return false;
    if (!gtk_widget_get_visible(window_) && hidden_at_) {
        // Before the map, so that the window manager takes it as the position asked for.
        gtk_window_move(GTK_WINDOW(window_), hidden_at_->first, hidden_at_->second);
    }
    gtk_window_set_keep_above(GTK_WINDOW(window_), above_);
    gtk_widget_show_all(window_);
    return true;
}

bool GtkShellWindow::hide() {
    if (!window_) return false;
    if (gtk_widget_get_visible(window_)) {
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
        hidden_at_ = std::make_pair(x, y);
    }
    gtk_widget_hide(window_);
    return true;
}

bool GtkShellWindow::set_focus() {
    if (!window_) return false;
    gtk_window_present(GTK_WINDOW(window_));
    return true;
}

bool GtkShellWindow::unminimize() {
    if (!window_) return false;
    gtk_window_deiconify(GTK_WINDOW(window_));
    return true;
}

bool GtkShellWindow::minimize() {
    if (!window_) return false;
    gtk_window_iconify(GTK_WINDOW(window_));
    return true;
}

bool GtkShellWindow::close() {
    if (!window_) return false;
    // Emits delete-event like a close from the window manager, so handlers may keep the window.
    gtk_window_close(GTK_WINDOW(window_));
    return true;
}

bool GtkShellWindow::set_resizable(bool resizable) {
    if (!window_) return false;
    if (!resizable && resizable_) {
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
        fixed_size_ = LogicalSize{double(width), double(height)};
    }
    resizable_ = resizable;
    apply_size_hints();
    return true;
}

bool GtkShellWindow::set_size(const WindowSize& size) {
    if (!window_) return false;
    LogicalSize logical;
    if (const auto* l = std::get_if<LogicalSize>(&size)) {
        logical = *l;
    } else {
        const PhysicalSize& p = std::get<PhysicalSize>(size);
        const double scale = scale_factor();
        logical = LogicalSize{p.width / scale, p.height / scale};
    }
    if (logical.width <= 0 || logical.height <= 0) return false;
    if (!resizable_) {
        fixed_size_ = logical;
        apply_size_hints();
    }
    gtk_window_resize(GTK_WINDOW(window_), to_pixels(logical.width), to_pixels(logical.height));
    return true;
}

bool GtkShellWindow::set_min_size(const LogicalSize& size) {
    if (!window_) return false;
    min_size_ = size;
    apply_size_hints();
    return true;
}

bool GtkShellWindow::set_always_on_top(bool on_top) {
    if (!window_) return false;
    above_ = on_top;
    gtk_window_set_keep_above(GTK_WINDOW(window_), on_top);
    return true;
}

bool GtkShellWindow::pointer_position(int& x, int& y) const {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return true;
}

bool GtkShellWindow::primary_button_down() const {
    GdkWindow* gdk_window = window_ ? gtk_widget_get_window(window_) : nullptr;
    GdkDisplay* display = window_ ? gtk_widget_get_display(window_) : nullptr;
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!gdk_window || !pointer) return false;
    // Asks the display server, not GTK's last event: a release that the page has not seen yet counts.
    GdkModifierType mask = GdkModifierType(0);
    gdk_device_get_state(pointer, gdk_window, nullptr, &mask);
    return (mask & GDK_BUTTON1_MASK) != 0;
}

bool GtkShellWindow::start_move_drag() {
    if (!window_ || !gtk_widget_get_visible(window_) || !primary_button_down()) return false;
    int x = 0, y = 0;
    if (!pointer_position(x, y)) return false;
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
    return true;
}

bool GtkShellWindow::start_resize_drag(ResizeDirection direction) {
    if (!window_ || !resizable_ || !gtk_widget_get_visible(window_) || !primary_button_down()) return false;
    GdkWindowEdge edge = GDK_WINDOW_EDGE_SOUTH_EAST;
    switch (direction) {
        case ResizeDirection::North: edge = GDK_WINDOW_EDGE_NORTH; break;
        case ResizeDirection::South: edge = GDK_WINDOW_EDGE_SOUTH; break;
        case ResizeDirection::East: edge = GDK_WINDOW_EDGE_EAST; break;
        case ResizeDirection::West: edge = GDK_WINDOW_EDGE_WEST; break;
        case ResizeDirection::NorthEast: edge = GDK_WINDOW_EDGE_NORTH_EAST; break;
        case ResizeDirection::NorthWest: edge = GDK_WINDOW_EDGE_NORTH_WEST; break;
        case ResizeDirection::SouthEast: edge = GDK_WINDOW_EDGE_SOUTH_EAST; break;
        case ResizeDirection::SouthWest: edge = GDK_WINDOW_EDGE_SOUTH_WEST; break;
    }
    int x = 0, y = 0;
    if (!pointer_position(x, y)) return false;
    gtk_window_begin_resize_drag(GTK_WINDOW(window_), edge, 1, x, y, GDK_CURRENT_TIME);
    return true;
}

bool GtkShellWindow::toggle_maximize() { return set_maximized(!is_maximized() && !maximize_pending_); }

bool GtkShellWindow::set_maximized(bool maximized) {
    if (!window_ || !resizable_) return false;
    maximize_on_map_ = maximized;
    if (!maximized) {
        maximize_pending_ = false;
        gtk_window_unmaximize(GTK_WINDOW(window_));
        return true;
    }
    if (!is_maximized() && !maximize_pending_) {
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
        if (width > 0 && height > 0) normal_size_ = std::make_pair(width, height);
    }
    maximize_pending_ = true;
    // GTK keeps the request and applies it again whenever the window is mapped.
    gtk_window_maximize(GTK_WINDOW(window_));
    return true;
}

Result<PhysicalSize> GtkShellWindow::inner_size() const {
    if (!window_) return make_error("the window is closed");
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    if (width <= 0 || height <= 0) return make_error("the window has no size yet");
    const int scale = gtk_widget_get_scale_factor(window_);
    return PhysicalSize{uint32_t(width * scale), uint32_t(height * scale)};
}

Result<PhysicalSize> GtkShellWindow::normal_size() const {
    if (!window_) return make_error("the window is closed");
    if (!is_maximized() && !maximize_pending_) return inner_size();
    if (!normal_size_) return make_error("the window's size before it was maximised is not known");
    const int scale = gtk_widget_get_scale_factor(window_);
    return PhysicalSize{uint32_t(normal_size_->first * scale), uint32_t(normal_size_->second * scale)};
}

double GtkShellWindow::scale_factor() const {
    return window_ ? double(gtk_widget_get_scale_factor(window_)) : 1.0;
}

bool GtkShellWindow::is_visible() const { return window_ && gtk_widget_get_visible(window_); }
bool GtkShellWindow::is_always_on_top() const { return window_ && above_; }
bool GtkShellWindow::is_maximized() const { return window_ && (state_ & GDK_WINDOW_STATE_MAXIMIZED); }
bool GtkShellWindow::is_minimized() const { return window_ && (state_ & GDK_WINDOW_STATE_ICONIFIED); }
bool GtkShellWindow::is_focused() const { return window_ && gtk_window_is_active(GTK_WINDOW(window_)); }
bool GtkShellWindow::is_resizable() const { return window_ && resizable_; }
bool GtkShellWindow::is_decorated() const { return window_ && decorated_; }

std::string GtkShellWindow::title() const {
    if (!window_) return {};
    const char* title = gtk_window_get_title(GTK_WINDOW(window_));
    return title ? title : "";
}

void GtkShellWindow::on_event(std::function<void(WindowEvent&)> handler) {
    if (handler) handlers_.push_back(std::move(handler));
}

void GtkShellWindow::dispatch(WindowEvent& event) {
    // A handler may add handlers; run the ones present when the event arrived.
    const auto handlers = handlers_;
    for (const auto& handler : handlers) handler(event);
}

void GtkShellWindow::dispatch(WindowEventKind kind) {
    WindowEvent event{kind};
    dispatch(event);
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    const auto keep = window->shared_from_this();
    WindowEvent event{WindowEventKind::CloseRequested};
    window->dispatch(event);
    return event.prevent_close ? TRUE : FALSE;
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    const auto keep = window->shared_from_this();
    window->cancel_reload();
    window->stop_probing();
    window->window_ = nullptr;
    window->view_ = nullptr;
    window->backend_.page_replaced(window->label_);
    window->backend_.forget_window(window->label_);
    window->dispatch(WindowEventKind::Destroyed);
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    const bool resized = event->width != window->last_width_ || event->height != window->last_height_;
    const bool moved = event->x != window->last_x_ || event->y != window->last_y_;
    window->last_width_ = event->width;
    window->last_height_ = event->height;
    window->last_x_ = event->x;
    window->last_y_ = event->y;
    const auto full = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;
    if (!(window->state_ & full) && !window->maximize_pending_ && event->width > 0 && event->height > 0) {
        window->normal_size_ = std::make_pair(event->width, event->height);
    }
    if (resized) window->dispatch(WindowEventKind::Resized);
    if (moved) window->dispatch(WindowEventKind::Moved);
    return FALSE;
}

gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkShellWindow*>(self)->dispatch(WindowEventKind::Focused);
    return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkShellWindow*>(self)->dispatch(WindowEventKind::Unfocused);
    return FALSE;
}

gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    window->state_ = event->new_window_state;
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
        window->maximize_pending_ = false;
        // A change made while the window is shown (also one the window manager made on its own)
        // is the state to come back with; the state dropped on withdrawal is not.
        if (!(event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN)) {
            window->maximize_on_map_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        }
    }
    return FALSE;
}

gboolean GtkShellWindow::on_map(GtkWidget*, GdkEvent*, gpointer self) {
    // Mapped again after a hide: the window manager forgot the on-top and maximised states while it
    // was withdrawn.
    auto* window = static_cast<GtkShellWindow*>(self);
    if (window->above_) gtk_window_set_keep_above(GTK_WINDOW(window->window_), TRUE);
    if (window->maximize_on_map_ && !window->is_maximized()) gtk_window_maximize(GTK_WINDOW(window->window_));
    return FALSE;
}

void GtkShellWindow::on_scale_changed(GObject*, GParamSpec*, gpointer self) {
    static_cast<GtkShellWindow*>(self)->dispatch(WindowEventKind::ScaleChanged);
}

void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // A new document replaces the old one: the old page's event listeners go with it.
    if (event == WEBKIT_LOAD_COMMITTED) {
        auto* window = static_cast<GtkShellWindow*>(self);
        window->backend_.page_replaced(window->label_);
    }
}

// A window shows the one page it was built with, and nothing replaces it: not another page of
// the app, not a reload or a step through history (the widget's start sequence would restart the
// running session), not a page from elsewhere (a dropped or clicked link, a file). Web, mail and
// telephone links reach the desktop only through the opener's link handling in the pages. Frames
// inside the app's pages may show web pages (the update check), never the app's own.
// The engine asks here for the main frame and for frames alike without telling them apart, so a
// web address is let through to its response, where the main frame's is refused.
gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        // Nor is anything that the view could only save to disk shown (see cancel_download).
        if ((webkit_response_policy_decision_is_main_frame_main_resource(response) &&
             !(uri && GtkShellBackend::is_app_url(uri))) ||
            !webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);  // no page opens windows of its own
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* requested = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string uri = requested ? requested : "";
    bool allowed = false;
    switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            break;
        default:
            if (GtkShellBackend::is_app_url(uri)) {
                allowed = window->admit_own_page(uri);
            } else {
                allowed = g_str_has_prefix(uri.c_str(), "https:") || g_str_has_prefix(uri.c_str(), "http:");
            }
            break;
    }
    if (allowed) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The window's own page is let in at its first load, and again only when the shell itself loads it
// after its web process ended (reload_page): the one exception to the rule above, which no page can
// ask for, since no page of the window runs until that load is decided.
bool GtkShellWindow::admit_own_page(const std::string& uri) {
    if (reload_allowed_ && uri == reload_uri_) {
        reload_allowed_ = false;
        page_admitted_ = true;
        return true;
    }
    if (!page_admitted_ && uri == page_uri_) {
        page_admitted_ = true;
        return true;
    }
    return false;
}

bool GtkShellWindow::mark_page_started() {
    if (!window_) return false;
    page_started_ = true;
    return true;
}

// The web process of the window's page ended (it crashed or was killed, ran out of memory, or the
// shell ended it): the window would keep showing the last frame and answer nothing, not even its
// own close button. The page is loaded again after the pause that plan_page_reload gives, so that a
// process that dies at every load does not keep the machine busy. Once the page has said that its
// start ran to its end (mark_page_started), the reload carries the mark "#recovered", by which the
// page's start leaves alone what the running program already holds (the session, the settings
// pushed to the core, the desktop, the update check); before that, the page gets a full start, as
// the steps it had not finished may be the very ones that give the core its settings. All windows
// share one web process, so every window comes here when it ends.
void GtkShellWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                               gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    window->backend_.page_replaced(window->label_);  // no event goes to the dead page
    window->watch_.reset();                           // nothing of the dead process is waited for
    ++window->script_generation_;
    window->stop_probing();
    if (window->reload_source_ != 0) return;          // a reload is already waiting
    const PageReload plan =
        plan_page_reload(window->quick_ends_, std::chrono::steady_clock::now() - window->loaded_at_);
    window->quick_ends_ = plan.quick_ends;
    std::string how = "crashed";
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: how = "crashed"; break;
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: how = "ran out of memory"; break;
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            how = window->backend_.ending_reason().value_or("was ended by the engine");
            break;
    }
    window->reload_uri_ = window->page_started_ ? window->recovered_uri_ : window->page_uri_;
    const char* what = window->page_started_ ? "reloading its page" : "starting its page afresh";
    log_message("recovery: web process of window '" + window->label_ + "' " + how + " \u2014 " + what + " in " +
                std::to_string(plan.pause.count()) + " s");
    const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(plan.pause);
    window->reload_source_ =
        g_timeout_add_full(G_PRIORITY_DEFAULT, guint(pause.count()), &GtkShellWindow::reload_page, window, nullptr);
}

gboolean GtkShellWindow::reload_page(gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    window->reload_source_ = 0;
    if (!window->view_) return G_SOURCE_REMOVE;
    window->reload_allowed_ = true;
    window->loaded_at_ = std::chrono::steady_clock::now();
    GtkShellBackend::load_page(window->view_, window->reload_uri_);
    return G_SOURCE_REMOVE;
}

void GtkShellWindow::cancel_reload() {
    if (reload_source_ != 0) g_source_remove(reload_source_);
    reload_source_ = 0;
}

// Every script is watched until the engine reports it run: a web process that runs none of them for
// kUnansweredBound is hung (busy in a page's endless loop, stopped, deadlocked) and holds every
// window of the program, since they all share it; it is ended, and the windows load their pages
// again (ResponsivenessWatch).
void GtkShellWindow::run_page_script(const std::string& script) {
    if (!view_ || reload_source_ != 0) return;  // no page to run it: the process has ended
    const auto now = std::chrono::steady_clock::now();
    watch_.script_sent(now);
    auto* pending = new PendingScript{weak_from_this(), script_generation_};
    webkit_web_view_evaluate_javascript(view_, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        &GtkShellWindow::on_script_done, pending);
    end_if_hung();
}

// A script that threw has still been run; any other failure means the page never ran it (the
// process ended, or the page went away first).
void GtkShellWindow::on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const bool answered =
        error == nullptr || g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    if (const std::shared_ptr<GtkShellWindow> window = pending->window.lock()) {
        window->script_done(pending->generation, answered);
    }
}

void GtkShellWindow::script_done(unsigned generation, bool answered) {
    if (generation != script_generation_) return;
    if (!answered) {
        watch_.script_dropped();
        return;
    }
    const auto silence = watch_.script_answered(std::chrono::steady_clock::now());
    if (silence >= kNotableSilence) {
        log_message("web process watch: window '" + label_ + "' got an answer after " + seconds_text(silence) +
                    " of silence");
    }
}

// The engine forms a verdict of its own only while it waits for an answer it asked for itself
// (input to the view, a load), and it was seen to hold a process unresponsive for 6.7 s on a busy
// machine while the process ran every script at once (bench/web_engine_notes.md). So its verdict
// does not end a process by itself: while it stands, the window asks the page once a second with a
// script that does nothing, and the answers decide, as they do for the events' scripts. That also
// covers a page that gets no events (one still starting, or one whose ticks are held).
void GtkShellWindow::on_responsive_changed(GObject*, GParamSpec*, gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    if (!window->view_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!webkit_web_view_get_is_web_process_responsive(window->view_)) {
        if (window->probe_source_ != 0) return;
        log_message("web process watch: the engine finds the web process of window '" + window->label_ +
                    "' unresponsive \u2014 asking it once a second");
        window->unresponsive_since_ = now;
        window->probe_source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, 1000, &GtkShellWindow::probe, window, nullptr);
        probe(window);
        return;
    }
    if (window->probe_source_ == 0) return;
    window->stop_probing();
    log_message("web process watch: the engine finds the web process of window '" + window->label_ +
                "' responsive again after " + seconds_text(now - window->unresponsive_since_));
}

gboolean GtkShellWindow::probe(gpointer self) {
    static_cast<GtkShellWindow*>(self)->run_page_script("0;");
    return G_SOURCE_CONTINUE;
}

void GtkShellWindow::stop_probing() {
    if (probe_source_ != 0) g_source_remove(probe_source_);
    probe_source_ = 0;
}

void GtkShellWindow::end_if_hung() {
    const auto now = std::chrono::steady_clock::now();
    if (!view_ || !watch_.hung(now)) return;
    const auto silence = watch_.silent_for(now).value_or(std::chrono::steady_clock::duration{0});
    log_message("web process watch: window '" + label_ + "' has had no answer for " + seconds_text(silence) +
                " \u2014 ending the web process");
    // Keeps this window alive through the termination, which runs every window's handler.
    const auto keep = shared_from_this();
    backend_.end_web_process(view_, "stopped answering");
}

// A script dialog is answered at once, as if dismissed: an alert returns, a confirm and a prompt
// answer false and null, and the leave-page question lets the page go, as it would without a
// handler. The engine's own dialog is never built.
gboolean GtkShellWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    const char* kind = "alert";
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT: break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            kind = "confirm";
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT: kind = "prompt"; break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            kind = "beforeunload";
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            break;
    }
    static_cast<GtkShellWindow*>(self)->log_refusal(std::string("a script dialog ('") + kind + "')");
    return TRUE;  // handled: the dialog is closed with the answers above when the engine drops it
}

gboolean GtkShellWindow::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
    static_cast<GtkShellWindow*>(self)->log_refusal("the print dialog");
    return TRUE;  // handled: the engine's print dialog is not run
}

// One line per refused dialog, within a budget: a page that asks in a loop gets its further
// refusals counted into the next line that is written.
void GtkShellWindow::log_refusal(const std::string& what) {
    const LineBudget::Admission admission = refusal_lines_.admit(LineBudget::Clock::now());
    if (!admission.write) return;
    std::string line = "window '" + label_ + "': a page asked for " + what + " \u2014 not shown";
    if (admission.dropped > 0) line += " (" + std::to_string(admission.dropped) + " more refused before, not logged)";
    log_message(line);
}

// The web view's own menu keeps its editing and copying items; those that navigate the page (back,
// forward, stop, reload, open a link) or open something in a new window go.
gboolean GtkShellWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                         gpointer) {
    std::vector<WebKitContextMenuItem*> unwanted;
    bool after_kept_item = false;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        bool drop = false;
        if (webkit_context_menu_item_is_separator(item)) {
            drop = !after_kept_item;  // no separator first or twice in a row
            after_kept_item = false;
        } else {
            switch (webkit_context_menu_item_get_stock_action(item)) {
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
                case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
                case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
                case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
                case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
                case WEBKIT_CONTEXT_MENU_ACTION_STOP:
                case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
                case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
                case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
                case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
                    drop = true;
                    break;
                default:
                    break;
            }
            if (!drop) after_kept_item = true;
        }
        if (drop) unwanted.push_back(item);
    }
    for (WebKitContextMenuItem* item : unwanted) webkit_context_menu_remove(menu, item);
    // A separator left last goes too; an empty menu is not shown at all.
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0) {
        WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, count - 1);
        if (webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
    }
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace corvane::shell
