// The shell's built-in plug-ins; see builtin_plugins.h. Every command replies exactly once before
// it returns.
#include "shell/builtin_plugins.h"

#include <nlohmann/json.hpp>

namespace corvane::shell {

namespace {
using nlohmann::json;

const json* args_object(const PageCommand& command) {
    const json* args = std::get_if<json>(&command.args);
    return (args && args->is_object()) ? args : nullptr;
}

// The string under `key`, or nothing when absent or not a string.
std::optional<std::string> string_arg(const PageCommand& command, const char* key) {
    const json* args = args_object(command);
    if (!args) return std::nullopt;
    const auto it = args->find(key);
    if (it == args->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string missing_key(std::string_view command, std::string_view key) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: command " + std::string(command) + " missing required key " + std::string(key);
}

// The payload of an event as JSON text: absent counts as null.
std::string payload_text(const PageCommand& command) {
    const json* args = args_object(command);
    if (!args) return "null";
    const auto it = args->find("payload");
    return it == args->end() ? "null" : it->dump();
}

void event_invoke(EventHub& hub, PageCommand& command, std::string_view cmd) {
    const std::optional<std::string> event = string_arg(command, "event");
    if (!event) {
        command.reply.reject(missing_key(cmd, "event"));
        return;
    }
    if (!EventHub::valid_event_name(*event)) {
        command.reply.reject("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
        return;
    }
    if (cmd == "listen") {
        const uint64_t id = hub.listen(command.webview_label, *event);
        command.reply.resolve_json(json(id).dump());
    } else if (cmd == "unlisten") {
        const json* args = args_object(command);
        const auto it = args->find("eventId");
        if (it == args->end() || !it->is_number_unsigned()) {
            command.reply.reject(missing_key(cmd, "eventId"));
            return;
        }
        hub.unlisten(command.webview_label, *event, it->get<uint64_t>());
        command.reply.resolve_json("null");
    } else if (cmd == "emit") {
        hub.emit(*event, payload_text(command));
        command.reply.resolve_json("null");
    } else if (cmd == "emit_to") {
        const json* args = args_object(command);
        const auto target = args->find("target");
        if (target == args->end() || !target->is_object()) {
            command.reply.reject(missing_key(cmd, "target"));
            return;
        }
        const auto kind = target->find("kind");
        if (kind != target->end() && *kind == "Any") {
            hub.emit(*event, payload_text(command));
        } else {
            const auto label = target->find("label");
            if (label == target->end() || !label->is_string()) {
                command.reply.reject(missing_key(cmd, "target.label"));
                return;
            }
            // One web view per window, labelled like it: every label kind names the same view.
            hub.emit(*event, payload_text(command), label->get<std::string>());
        }
        command.reply.resolve_json("null");
    } else {
        command.reply.reject(unavailable_message(command.name));
    }
}

void window_invoke(PageCommand& command, std::string_view cmd) {
    if (cmd == "get_all_windows") {
        command.reply.resolve_json(json(command.app.window_labels()).dump());
        return;
    }
    // Only a page can say that its own start has run to its end: no label is read for it.
    const std::string label =
        cmd == "page_started" ? command.window_label : string_arg(command, "label").value_or(command.window_label);
    const std::shared_ptr<Window> window = command.app.get_window(label);
    if (!window || !window->alive()) {
        command.reply.reject("window not found: " + label);
        return;
    }
    auto done = [&](bool ok) {
        if (ok) command.reply.resolve_json("null");
        else command.reply.reject("window request " + std::string(cmd) + " failed");
    };
    auto answer = [&](const json& value) { command.reply.resolve_json(value.dump()); };

    if (cmd == "close") return done(window->close());
    if (cmd == "hide") return done(window->hide());
    if (cmd == "minimize") return done(window->minimize());
    if (cmd == "start_dragging") return done(window->start_move_drag());
    if (cmd == "internal_toggle_maximize") return done(window->toggle_maximize());
    if (cmd == "page_started") return done(window->mark_page_started());
    if (cmd == "start_resize_dragging") {
        const std::optional<std::string> value = string_arg(command, "value");
        if (!value) return command.reply.reject(missing_key(cmd, "value"));
        const std::optional<ResizeDirection> direction = parse_resize_direction(*value);
        if (!direction) return command.reply.reject("unknown resize direction " + json(*value).dump());
        return done(window->start_resize_drag(*direction));
    }
    if (cmd == "is_visible") return answer(window->is_visible());
    if (cmd == "is_always_on_top") return answer(window->is_always_on_top());
    if (cmd == "is_maximized") return answer(window->is_maximized());
    if (cmd == "is_minimized") return answer(window->is_minimized());
    if (cmd == "is_focused") return answer(window->is_focused());
    if (cmd == "is_resizable" || cmd == "is_maximizable") return answer(window->is_resizable());
    if (cmd == "is_decorated") return answer(window->is_decorated());
    if (cmd == "is_closable" || cmd == "is_minimizable" || cmd == "is_enabled") return answer(true);
    if (cmd == "is_fullscreen") return answer(false);
    if (cmd == "title") return answer(window->title());
    if (cmd == "scale_factor") return answer(window->scale_factor());
    if (cmd == "inner_size") {
        const Result<PhysicalSize> size = window->inner_size();
        if (!size) return command.reply.reject(size.error().message);
        return answer(json{{"width", size->width}, {"height", size->height}});
    }
    command.reply.reject(unavailable_message(command.name));
}

}  // namespace

std::string unavailable_message(std::string_view name) {
    return "Command " + std::string(name) + " is not available in this application";
}

Plugin make_event_plugin(std::shared_ptr<EventHub> hub) {
    Plugin p;
    p.name = "event";
    p.invoke = [hub](PageCommand& command, std::string_view cmd) { event_invoke(*hub, command, cmd); };
    return p;
}

Plugin make_window_plugin() {
    Plugin p;
    p.name = "window";
    p.invoke = [](PageCommand& command, std::string_view cmd) { window_invoke(command, cmd); };
    return p;
}

Plugin make_app_plugin(std::string product_name, std::string identifier, std::string version) {
    Plugin p;
    p.name = "app";
    p.invoke = [product_name, identifier, version](PageCommand& command, std::string_view cmd) {
        if (cmd == "name") return command.reply.resolve_json(json(product_name).dump());
        if (cmd == "identifier") return command.reply.resolve_json(json(identifier).dump());
        if (cmd == "version") return command.reply.resolve_json(json(version).dump());
        if (cmd == "supports_multiple_windows") return command.reply.resolve_json("true");
        command.reply.reject(unavailable_message(command.name));
    };
    return p;
}

Plugin make_unavailable_plugin(std::string name) {
    Plugin p;
    p.name = std::move(name);
    p.invoke = [](PageCommand& command, std::string_view) {
        command.reply.reject(unavailable_message(command.name));
    };
    return p;
}

const std::vector<std::string>& unavailable_plugin_names() {
    static const std::vector<std::string> names{"menu", "tray", "image", "path", "webview"};
    return names;
}

std::vector<Plugin> builtin_plugins(std::shared_ptr<EventHub> hub, const AppContext& context) {
    std::vector<Plugin> plugins;
    plugins.push_back(make_event_plugin(std::move(hub)));
    plugins.push_back(make_window_plugin());
    plugins.push_back(make_app_plugin(context.config.product_name, context.config.identifier,
                                      context.config.version));
    for (const std::string& name : unavailable_plugin_names()) plugins.push_back(make_unavailable_plugin(name));
    return plugins;
}

}  // namespace corvane::shell
