// GtkShellBackend: the running shell on GTK 3 + WebKitGTK. It owns the one web context that every
// window's web view shares, the table of windows, the main-thread task channel, the custom URI
// scheme that serves the embedded pages and carries page commands, and the delivery of events.
// Only the shell's own files include this header.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <webkit2/webkit2.h>

#include "app_context/app_context.h"
#include "shell/app_handle.h"
#include "shell/command_router.h"
#include "shell/event_hub.h"

namespace corvane::shell {

class GtkShellWindow;

class GtkShellBackend : public ShellBackend {
public:
    // The origin of the app's own pages, and the scheme that serves them.
    static constexpr const char* kScheme = "corvane";
    static constexpr const char* kOrigin = "corvane://localhost";

    // Main thread; GTK must be initialised. `context` must outlive the backend.
    GtkShellBackend(const AppContext& context, std::shared_ptr<EventHub> hub);
    ~GtkShellBackend() override;

    bool run_on_main(std::function<void()> task) override;
    bool is_main_thread() const override;
    bool emit(std::string_view event, std::string_view payload_json) override;
    bool window_exists(std::string_view label) override;
    std::shared_ptr<Window> get_window(std::string_view label) override;
    Result<std::shared_ptr<Window>> build_window(const WindowSpec& window_spec) override;
    bool request_exit(int code) override;
    [[noreturn]] void exit_now(int code) override;
    std::vector<std::string> window_labels() override;

    void set_router(std::shared_ptr<CommandRouter> router) { router_ = std::move(router); }
    void set_core(std::weak_ptr<AppCore> core) { core_ = std::move(core); }
    // Called (main thread, from the loop) when an exit request is taken from the queue.
    void set_exit_handler(std::function<void(int)> handler) { exit_handler_ = std::move(handler); }
    // Called (main thread) by exit_now; runs the pre-exit clean-up and ends the process.
    void set_exit_now_handler(std::function<void(int)> handler) { exit_now_handler_ = std::move(handler); }
    // Marks the event loop as ended: queued and later tasks are discarded.
    void mark_loop_ended();

    // Window bookkeeping, called by GtkShellWindow.
    void forget_window(const std::string& label);
    void page_replaced(const std::string& webview_label);
    EventHub& hub() { return *hub_; }
    // Ends the web process of `view` (which every window shares) for the reason `why`, as the
    // windows' "recovery:" lines give it ("stopped answering"); each window then loads its page
    // again. While the engine reports the end to the windows, ending_reason() holds `why`.
    void end_web_process(WebKitWebView* view, const std::string& why);
    const std::optional<std::string>& ending_reason() const { return ending_reason_; }

    // True when the web view shows a document of the app's own origin in its main frame.
    static bool shows_local_document(WebKitWebView* view);
    // True when `url` lies in the app's own origin.
    static bool is_app_url(std::string_view url);
    // The address of the app's page `page` (a path of the asset table, with or without a leading "/").
    static std::string page_uri(std::string_view page);
    // Starts loading `uri`, one of the app's pages, in `view`: every load of a page (the first and
    // each one after the web process ended) goes through here, since a new web process must first be
    // told that it may name file addresses (see the definition).
    static void load_page(WebKitWebView* view, const std::string& uri);
    // The request header that carries a window's command key (see GtkShellWindow::command_key).
    static constexpr const char* kCommandKeyHeader = "Corvane-Command-Key";

private:
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean drain_tasks(gpointer self);
    void serve_request(WebKitURISchemeRequest* request);
    void serve_asset_request(WebKitURISchemeRequest* request, const std::string& path);
    void serve_command(WebKitURISchemeRequest* request, const std::string& encoded_name);
    void deliver_event(const std::string& webview_label, const std::string& event, const std::string& payload);
    std::shared_ptr<GtkShellWindow> window_of_view(WebKitWebView* view);
    WebKitWebView* shared_process_view() const;
    bool post(std::function<void()> task);
    void check_web_process_size();

    const AppContext& context_;
    std::shared_ptr<EventHub> hub_;
    std::shared_ptr<CommandRouter> router_;
    std::weak_ptr<AppCore> core_;
    std::function<void(int)> exit_handler_;
    std::function<void(int)> exit_now_handler_;
    std::thread::id main_thread_;

    WebKitWebContext* web_context_ = nullptr;
    WebKitSettings* settings_ = nullptr;
    std::optional<std::string> ending_reason_;
    std::chrono::steady_clock::time_point size_checked_at_;  // the last look at the web process's size
    pid_t web_process_pid_ = 0;                               // the web process that look found

    // Windows by label, in order of creation. Main thread only, except the label list below.
    std::vector<std::pair<std::string, std::shared_ptr<GtkShellWindow>>> windows_;
    mutable std::mutex labels_mutex_;
    std::vector<std::string> labels_;  // copy of the labels for window_exists from any thread

    // The main-thread task channel.
    std::mutex tasks_mutex_;
    std::deque<std::function<void()>> tasks_;
    bool drain_scheduled_ = false;
    bool loop_ended_ = false;
};

}  // namespace corvane::shell
