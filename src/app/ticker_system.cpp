// The ticker as the running program starts it: a real one-second sleep, the platform's idle query,
// the wall clock and the shell's data-folder lookup.
#include <chrono>
#include <thread>

#include "platform/idle_time.h"
#include "timer/clock.h"
#include "app/ticker.h"

namespace corvane {

namespace {

constexpr auto TICK_PERIOD = std::chrono::seconds(1);

}  // namespace

TickerHooks system_ticker_hooks(const shell::AppHandle& app) {
    TickerHooks hooks;
    hooks.sleep_tick = [] { std::this_thread::sleep_for(TICK_PERIOD); };
    hooks.query_idle_millis = [] { return platform::query_idle_millis(); };
    hooks.now = [] { return now_unix_secs(); };
    hooks.data_dir = [app] { return app.app_data_dir(); };
    hooks.idle_source_name = platform::idle_source_name();
    return hooks;
}

uint64_t idle_seconds() { return idle_seconds_of(platform::query_idle_millis()); }

void run_ticker(shell::AppHandle app, std::shared_ptr<SharedTimer> timer, std::shared_ptr<CursorState> cursor) {
    const TickerHooks hooks = system_ticker_hooks(app);
    run_ticker_with(std::move(app), std::move(timer), std::move(cursor), hooks);
}

}  // namespace corvane
