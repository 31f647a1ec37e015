// EventHub: listener bookkeeping and fan-out to the listening web views only.
#include "shell/event_hub.h"

#include <gtest/gtest.h>

using corvane::shell::EventHub;

namespace {

struct Delivered {
    std::vector<std::string> seen;  // "label:event:payload"
};


}  // namespace

// emit reaches each view listening to the event once, however many handlers it registered, and
// returns the number of views reached. The third argument restricts delivery to one label.
TEST(EventHub, EmitReachesEachListeningViewOnce) {
    Delivered out;
    EventHub hub;
    hub.set_deliver([&out](const std::string& l, const std::string& e, const std::string& p) {
        out.seen.push_back(l + ":" + e + ":" + p);
    });
    const uint64_t a = hub.listen("main", "tick");
    const uint64_t b = hub.listen("main", "tick");  // two handlers of one page: one delivery
    hub.listen("alert", "tick");
    hub.listen("alert", "other");
    EXPECT_NE(a, b);
    EXPECT_EQ(hub.emit("tick", "{\"n\":1}"), 2u);
    EXPECT_EQ(out.seen, (std::vector<std::string>{"main:tick:{\"n\":1}", "alert:tick:{\"n\":1}"}));

    out.seen.clear();
    EXPECT_EQ(hub.emit("tick", "1", std::string_view("alert")), 1u);
    EXPECT_EQ(out.seen, (std::vector<std::string>{"alert:tick:1"}));
}

// unlisten succeeds only when the label, event and id all match, and only once. forget_webview
// drops every listener of a view, so the final emit reaches no one.
TEST(EventHub, UnlistenAndForgetStopDelivery) {
    Delivered out;
    EventHub hub;
    hub.set_deliver([&out](const std::string& l, const std::string& e, const std::string&) {
        out.seen.push_back(l + ":" + e);
    });
    const uint64_t id = hub.listen("main", "tick");
    hub.listen("alert", "tick");
    EXPECT_FALSE(hub.unlisten("alert", "tick", id));  // another page's id
    EXPECT_FALSE(hub.unlisten("main", "other", id));  // another event
    EXPECT_TRUE(hub.unlisten("main", "tick", id));
    EXPECT_FALSE(hub.unlisten("main", "tick", id));
    hub.forget_webview("alert");
    EXPECT_EQ(hub.emit("tick", "null"), 0u);
    EXPECT_TRUE(out.seen.empty());
}

// In these cases letters, digits and '-', '/', ':' and '_' are accepted. Empty names, spaces,
// quotes, parentheses and non-ASCII letters are rejected.
TEST(EventHub, EventNames) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"tick", true}, {"a-b/c:d_e9", true}, {"", false}, {"bad name", false},
        {"quote\"", false}, {"paren()", false}, {"é", false}};
    for (const auto& [name, valid] : cases) EXPECT_EQ(EventHub::valid_event_name(name), valid) << name;
}
