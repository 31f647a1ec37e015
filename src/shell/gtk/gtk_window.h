// GtkShellWindow: one toplevel GTK window holding one WebKit web view, labelled alike. Implements
// the window requests and queries of shell/window.h and turns GTK signals into window events.
// Only the shell's own files include this header.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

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
    Result<PhysicalSize> inner_size() const override;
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
    std::string page_uri_;       // the page the window was built with
    bool page_started_ = false;  // its load has been allowed; nothing may replace it now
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
    std::vector<std::function<void(WindowEvent&)>> handlers_;
};

}  // namespace corvane::shell
