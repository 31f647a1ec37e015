// The ticker: the thread that makes the focus timer run by itself. Once a second it reads the user's
// idle time, steps the timer record, records a finished phase in the statistics database and moves
// the phase cursor, asks for the break window when a break is due, and sends the state snapshot to
// every page as the event "tick". Before its loop it checks that the idle time can be read at all,
// opens its own database connection and prunes old rows once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/cursor_state.h"
#include "shell/app_handle.h"
#include "timer/app_state.h"
#include "util/result.h"

namespace corvane {

inline constexpr int64_t RETENTION_DAYS = 180;
inline constexpr int64_t SECONDS_PER_DAY = 86400;

// What the ticker reads from the world. The running program uses system_ticker_hooks(); tests put
// a fake clock, idle source and sleep in their place to run many iterations at once.
struct TickerHooks {
    std::function<void()> sleep_tick;                             // one TICK_PERIOD (1 s)
    std::function<Result<uint64_t>()> query_idle_millis;          // the idle-time query
    std::function<int64_t()> now;                                 // now_unix_secs
    std::function<Result<std::filesystem::path>()> data_dir;      // the application's data folder
    std::string idle_source_name;                                 // for the start-up line
    std::function<bool()> keep_going = [] { return true; };       // checked before every iteration
};

// The hooks of the running program: a one-second sleep, the platform's idle query and name, the
// wall clock and the shell's data-folder lookup for `app`.
TickerHooks system_ticker_hooks(const shell::AppHandle& app);

// The user's idle time in whole seconds (milliseconds / 1000, remainder dropped), or 0 when the
// query failed: a failed reading counts as a present user.
uint64_t idle_seconds_of(const Result<uint64_t>& idle_millis);

// idle_seconds_of(platform::query_idle_millis()).
uint64_t idle_seconds();

// The thread body, with the program's own hooks. Returns only when no idle source exists or a
// shared lock turns out broken; every failure stays inside the thread.
void run_ticker(shell::AppHandle app, std::shared_ptr<SharedTimer> timer, std::shared_ptr<CursorState> cursor);

// The same with chosen hooks. The loop ends when hooks.keep_going() returns false.
void run_ticker_with(shell::AppHandle app, std::shared_ptr<SharedTimer> timer,
                     std::shared_ptr<CursorState> cursor, const TickerHooks& hooks);

}  // namespace corvane
