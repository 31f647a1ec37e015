// The listener table of page events and its fan-out; see event_hub.h.
#include "shell/event_hub.h"

#include <algorithm>

namespace corvane::shell {

void EventHub::set_deliver(Deliver deliver) {
    std::lock_guard<std::mutex> hold(mutex_);
    deliver_ = std::move(deliver);
}

uint64_t EventHub::listen(const std::string& webview_label, const std::string& event) {
    std::lock_guard<std::mutex> hold(mutex_);
    const uint64_t id = next_id_++;
    listeners_.push_back(Listener{id, webview_label, event});
    return id;
}

bool EventHub::unlisten(std::string_view webview_label, std::string_view event, uint64_t id) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
        return l.id == id && l.webview == webview_label && l.event == event;
    });
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

void EventHub::forget_webview(std::string_view webview_label) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview_label; });
}

std::vector<std::string> EventHub::listeners_of(std::string_view event,
                                                std::optional<std::string_view> only_label) const {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> labels;
    for (const Listener& l : listeners_) {
        if (l.event != event) continue;
        if (only_label && l.webview != *only_label) continue;
        if (std::find(labels.begin(), labels.end(), l.webview) == labels.end()) labels.push_back(l.webview);
    }
    return labels;
}

size_t EventHub::emit(std::string_view event, const std::string& payload_json,
                      std::optional<std::string_view> only_label) const {
    const std::vector<std::string> labels = listeners_of(event, only_label);
    Deliver deliver;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        deliver = deliver_;
    }
    if (!deliver) return 0;
    const std::string name(event);
    for (const std::string& label : labels) deliver(label, name, payload_json);
    return labels.size();
}

bool EventHub::valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '/' || c == ':' || c == '_';
    });
}

}  // namespace corvane::shell
