// Dispatch of the twelve commands: name, argument, shared record, body, then the one reply.
#include "app/handle_invoke.h"

#include <optional>
#include <string_view>

#include "app/app_commands.h"
#include "app/command_args.h"
#include "app/get_stats.h"
#include "app/timer_commands.h"
#include "app/window_commands.h"

namespace corvane::commands {
namespace {

using shell::PageCommand;

// Turns one Result into exactly one reply; a success text is passed on as JSON text as it stands,
// so the command body must already have produced valid JSON.
void reply(PageCommand& command, const Result<std::string>& result) {
    if (result) {
        command.reply.resolve_json(*result);
    } else {
        command.reply.reject(result.error().message);
    }
}

// Decodes the argument with `decode`; on refusal replies with its text and returns nothing.
template <class T, class Decode>
std::optional<T> argument(PageCommand& command, Decode decode, std::string_view key) {
    // All four decoders share the signature (args, command name, key), so the name in each refusal
    // is the one the page called.
    Result<T> value = decode(command.args, command.name, key);
    if (!value) {
        // The refusal is the reply: a caller that gets nullopt must return without replying again.
        command.reply.reject(value.error().message);
        return std::nullopt;
    }
    return std::move(*value);
}

// Each body returns with every lock released; only then is the reply sent.
bool dispatch(ProgramState& program, PageCommand& command) {
    // Returns true when the name is one of the twelve handled here, including calls answered by an
    // argument refusal; false means nothing was replied and the command is still the caller's to
    // answer.
    const std::string_view name = command.name;
    if (name == "get_state") {
        reply(command, get_state(program.app_state));
    } else if (name == "get_stats") {
        const auto since = argument<int64_t>(command, decode_i64, "since");
        // The command has already been rejected by argument(); returning here keeps it to one
        // reply.
        if (!since) return true;
        // stats_db may not exist yet; get_stats answers a null pointer with the unavailable
        // rejection.
        reply(command, get_stats(program.stats_db.get(), *since));
    } else if (name == "get_version") {
        reply(command, get_version());
    } else if (name == "was_autostarted") {
        reply(command, was_autostarted());
    } else if (name == "set_active_duration") {
        const auto minutes = argument<uint64_t>(command, decode_u64, "activeMin");
        if (!minutes) return true;
        reply(command, set_active_duration(program.app_state, *minutes));
    } else if (name == "set_idle_threshold") {
        const auto secs = argument<uint64_t>(command, decode_u64, "idleSecs");
        if (!secs) return true;
        reply(command, set_idle_threshold(program.app_state, *secs));
    } else if (name == "snooze_overtime") {
        const auto minutes = argument<int64_t>(command, decode_i64, "minutes");
        if (!minutes) return true;
        reply(command, snooze_overtime(program.app_state, *minutes));
    } else if (name == "dismiss_overtime") {
        reply(command, dismiss_overtime(program.app_state));
    } else if (name == "set_widget_view") {
        const auto enabled = argument<bool>(command, decode_bool, "enabled");
        if (!enabled) return true;
        reply(command, set_widget_view(command.app, program.prev_main_size, *enabled));
    } else if (name == "set_always_on_top") {
        const auto enabled = argument<bool>(command, decode_bool, "enabled");
        if (!enabled) return true;
        reply(command, set_always_on_top(command.app, *enabled));
    } else if (name == "log_line") {
        const auto message = argument<std::string>(command, decode_text, "message");
        if (!message) return true;
        // The clock is read at dispatch, so the budget counts the moment each call is handled.
        reply(command, log_line(program.page_lines, LineBudget::Clock::now(), *message));
    } else if (name == "quit_app") {
        reply(command, quit_app(command.app));
    } else {
        // An unknown name is left unanswered so that the caller can route it elsewhere.
        return false;
    }
    return true;
}

}  // namespace

// Forwards to dispatch; the reply, if any, has already been sent when this returns.
bool handle_invoke(ProgramState& program, PageCommand& command) { return dispatch(program, command); }

}  // namespace corvane::commands
