// libFuzzer target of the page command handler: arbitrary names and arguments (JSON values that the
// shell's parser accepts, or raw bytes) go through handle_invoke against a fake shell. It checks that
// nothing crashes, that a handled call is answered exactly once with valid JSON, that a name outside
// the twelve is answered not at all, and that a refused argument leaves the timer unchanged.
//
// Input layout: byte 0 chooses the name (low 4 bits: one of the twelve, or 12..15 for a name read
// from the input up to its first line feed) and the payload form (bit 4: raw bytes; bit 5: the
// parsed value stored under every argument key); the remaining bytes are the payload.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/handle_invoke.h"
#include "app/program_state.h"
#include "support/fake_shell.h"

namespace {

using nlohmann::json;
using namespace corvane;

constexpr const char* NAMES[] = {"get_state",         "get_stats",          "get_version",     "was_autostarted",
                                 "set_active_duration", "set_idle_threshold", "snooze_overtime", "dismiss_overtime",
                                 "set_widget_view",   "set_always_on_top",  "log_line",        "quit_app"};

// The program as set-up leaves it, without a statistics connection, over a fake shell whose
// main-thread tasks run at once (the window commands find no window "main" and change nothing).
struct World {
    test::FakeApp app{test::MainThreadTasks::RunAtOnce};
    ProgramState program;
    World() { program.stats_db = std::make_shared<StatsDb>(); }
};

TimerState record_of(ProgramState& program) { return **program.app_state.timer->lock(); }

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    shell::PageCommand command;
    const unsigned choice = selector & 0x0f;
    if (choice < std::size(NAMES)) {
        command.name = NAMES[choice];
    } else {
        const size_t end = rest.find('\n');
        command.name = std::string(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (selector & 0x10) {
        command.args = shell::RawBytes(rest.begin(), rest.end());
    } else {
        json value = json::parse(rest, nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded()) return 0;  // the shell never delivers text that is not JSON
        if (selector & 0x20) {
            json all = json::object();
            for (const char* key : {"activeMin", "idleSecs", "since", "minutes", "enabled", "message"}) {
                all[key] = value;
            }
            value = std::move(all);
        }
        command.args = std::move(value);
    }
    command.app = world.app.handle;
    int replies = 0;
    bool ok = false;
    std::string reply;
    command.reply = shell::Responder([&](bool success, std::string text) {
        ++replies;
        ok = success;
        reply = std::move(text);
    });

    const TimerState before = record_of(world.program);
    const bool handled = commands::handle_invoke(world.program, command);
    if (!handled) {
        check(replies == 0);
        return 0;
    }
    check(replies == 1);
    check(!json::parse(reply, nullptr, false).is_discarded());
    if (!ok && command.name != "get_stats") check(record_of(world.program) == before);
    world.app.backend->exit_requests.clear();
    return 0;
}
