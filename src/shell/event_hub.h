// EventHub: which web view listens for which event, and the fan-out of an emitted event to them.
// Listeners are registered by pages ("plugin:event|listen") and forgotten when the page that made
// them is replaced. Delivery itself (running script in a page) is the backend's, given as a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell {

class EventHub {
public:
    // Runs `event` with JSON `payload` in the page of web view `webview_label` (main thread).
    using Deliver = std::function<void(const std::string& webview_label, const std::string& event,
                                       const std::string& payload_json)>;

    void set_deliver(Deliver deliver);

    // Registers a listener of the page in `webview_label`; returns its id (unique, never 0).
    uint64_t listen(const std::string& webview_label, const std::string& event);
    // Removes listener `id` of that page for `event`; false when there was none.
    bool unlisten(std::string_view webview_label, std::string_view event, uint64_t id);
    // Forgets every listener of the page in `webview_label` (the page was replaced or closed).
    void forget_webview(std::string_view webview_label);

    // Labels of the web views that listen for `event`, each once, in order of first listening;
    // limited to `only_label` when given.
    std::vector<std::string> listeners_of(std::string_view event,
                                          std::optional<std::string_view> only_label = std::nullopt) const;

    // Delivers to every listening web view (or only to `only_label`); returns how many got it.
    // Main thread.
    size_t emit(std::string_view event, const std::string& payload_json,
                std::optional<std::string_view> only_label = std::nullopt) const;

    // Event names are made of letters, digits and "-", "/", ":", "_"; nothing else, not empty.
    static bool valid_event_name(std::string_view name);

private:
    struct Listener {
        uint64_t id;
        std::string webview;
        std::string event;
    };
    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;
    uint64_t next_id_ = 1;
    Deliver deliver_;
};

}  // namespace corvane::shell
