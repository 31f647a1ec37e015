// A page command as the shell hands it to a handler: the name, the arguments (a JSON value or raw
// bytes), who called, and the reply channel, which takes exactly one reply.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_handle.h"

namespace corvane::shell {

// The one-shot reply channel. A reply is JSON text: a success value or a rejection value (the
// program always rejects with a JSON string). Later replies after the first are ignored.
class Responder {
public:
    using Sink = std::function<void(bool ok, std::string json)>;
    Responder() = default;
    explicit Responder(Sink sink) : sink_(std::make_shared<Sink>(std::move(sink))) {}

    void resolve_json(std::string json) { send(true, std::move(json)); }
    void reject_json(std::string json) { send(false, std::move(json)); }
    // Rejects with `message` as a JSON string. The message may quote what a page sent (a command
    // name decoded from the request address can hold any bytes), so bytes that are not UTF-8 are
    // written as U+FFFD instead of failing the reply.
    void reject(std::string_view message) { send(false, json_string(message)); }
    static std::string json_string(std::string_view text) {
        return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    bool replied() const { return !sink_ || !*sink_; }

private:
    void send(bool ok, std::string json) {
        if (!sink_ || !*sink_) return;
        Sink sink = std::move(*sink_);
        *sink_ = nullptr;
        sink(ok, std::move(json));
    }
    std::shared_ptr<Sink> sink_;
};

using RawBytes = std::vector<uint8_t>;
using InvokeArgs = std::variant<nlohmann::json, RawBytes>;

struct PageCommand {
    std::string name;
    InvokeArgs args = nlohmann::json::object();
    std::string window_label;
    std::string webview_label;
    AppHandle app;
    Responder reply;
};

// The program's command handler: true when it handled the name (and replied), false when the name
// is not one of its own (nothing ran, nothing replied; the shell rejects "Command {name} not found").
using CommandHandler = std::function<bool(PageCommand&)>;

}  // namespace corvane::shell
