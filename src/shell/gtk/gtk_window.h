// GtkShellWindow: one toplevel GTK window holding one WebKit web view, labelled alike. Implements
// the window requests and queries of shell/window.h and turns GTK signals into window events.
// Only the shell's own files include this header.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/responsiveness_watch.h"
#include "shell/window.h"
#include "util/line_budget.h"

namespace corvane::shell {

class GtkShellBackend;

class GtkShellWindow : public Window, public std::enable_shared_from_this<GtkShellWindow> {
public:
    // `command_key`: the secret that the window's own page sends with each command (see below).
    GtkShellWindow(GtkShellBackend& backend, std::string label, std::string command_key);
    ~GtkShellWindow() override;

    // Takes over the toplevel and its web view (already packed) and connects the signals.
    void attach(GtkWidget* window, WebKitWebView* view, const WindowSpec& window_spec);
    WebKitWebView* view() const { return view_; }
    // Known only to the top document of this window (it is in the metadata injected there), so a
    // command that carries it comes from the window's own page and not from a frame inside it.
    const std::string& command_key() const { return command_key_; }

    const std::string& label() const override { return label_; }
    bool alive() const override { return window_ != nullptr; }
    bool show() override;
    bool hide() override;
    bool set_focus() override;
    bool unminimize() override;
    bool minimize() override;
    bool close() override;
    bool set_resizable(bool resizable) override;
    bool set_size(const WindowSize& size) override;
    bool set_min_size(const LogicalSize& size) override;
    bool set_always_on_top(bool on_top) override;
    bool start_move_drag() override;
    bool start_resize_drag(ResizeDirection direction) override;
    bool toggle_maximize() override;
    bool set_maximized(bool maximized) override;
    bool mark_page_started() override;
    Result<PhysicalSize> inner_size() const override;
    Result<PhysicalSize> normal_size() const override;
    double scale_factor() const override;
    bool is_visible() const override;
    bool is_always_on_top() const override;
    bool is_maximized() const override;
    bool is_minimized() const override;
    bool is_focused() const override;
    bool is_resizable() const override;
    bool is_decorated() const override;
    std::string title() const override;
    void on_event(std::function<void(WindowEvent&)> handler) override;

    // Runs `script` in the window's page and watches for its answer; a window whose web process
    // has left its scripts unanswered for too long has that process ended (ResponsivenessWatch).
    void run_page_script(const std::string& script);

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
    static void on_scale_changed(GObject*, GParamSpec*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                    gpointer);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean reload_page(gpointer self);
    static void on_responsive_changed(GObject*, GParamSpec*, gpointer self);
    static void on_script_done(GObject* view, GAsyncResult* result, gpointer pending);
    static gboolean probe(gpointer self);
    void script_done(unsigned generation, bool answered);
    void end_if_hung();
    void stop_probing();
    bool admit_own_page(const std::string& uri);
    void cancel_reload();
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self);
    void log_refusal(const std::string& what);
    void dispatch(WindowEvent& event);
    void dispatch(WindowEventKind kind);
    void apply_size_hints();
    bool pointer_position(int& x, int& y) const;
    bool primary_button_down() const;

    GtkShellBackend& backend_;
    std::string label_;
    std::string command_key_;
    std::string page_uri_;           // the page the window was built with
    bool page_admitted_ = false;     // its load has been allowed; nothing may replace it now
    // Its page said that its start has run to its end (mark_page_started); from then on, and for
    // the window's life, a reload after the web process ended is marked as recovered.
    bool page_started_ = false;
    // After its web process ended, the window loads its page once more (see
    // on_web_process_terminated): the one load allowed after the first. `reload_uri_` is the page,
    // marked as recovered once the page has started.
    std::string recovered_uri_;
    std::string reload_uri_;
    bool reload_allowed_ = false;        // the shell's own reload is on its way to the policy check
    guint reload_source_ = 0;            // the pending reload, 0 when none
    unsigned quick_ends_ = 0;            // ends of the web process in a row, each soon after a load
    std::chrono::steady_clock::time_point loaded_at_;  // when the page was last loaded
    ResponsivenessWatch watch_;          // does the web process answer the page's scripts
    unsigned script_generation_ = 0;     // answers to scripts of an earlier web process do not count
    guint probe_source_ = 0;             // asks the page while the engine holds its process unresponsive
    std::chrono::steady_clock::time_point unresponsive_since_;  // since when the engine does
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool resizable_ = true;
    bool decorated_ = true;
    bool above_ = false;
    std::optional<LogicalSize> min_size_;
    LogicalSize fixed_size_;  // the size held while not resizable
    GdkWindowState state_ = GdkWindowState(0);
    std::optional<std::pair<int, int>> hidden_at_;  // where the window was when it was last hidden
    LineBudget refusal_lines_{1, 10};  // the lines on refused dialogs: 10 at once, then one a second
    int last_x_ = -1, last_y_ = -1, last_width_ = -1, last_height_ = -1;
    // The size outside the maximised state, in logical pixels: followed by the configure events of
    // a window that is neither maximised nor being maximised, and taken when a maximise is asked.
    std::optional<std::pair<int, int>> normal_size_;
    // A maximise asked and not yet reported: the window manager may resize the window before it
    // reports the new state, and that size is not a normal one.
    bool maximize_pending_ = false;
    // Maximised by the last request or the last change seen while shown: asked again on each map,
    // as the window manager drops the state of a withdrawn window (the same as for always-on-top).
    bool maximize_on_map_ = false;
    std::vector<std::function<void(WindowEvent&)>> handlers_;
};

}  // namespace corvane::shell
