// The ticker's in-memory path, measured on its own: per tick, take the timer record's lock, step it
// with an idle reading, copy the snapshot, compute the phase label, and write the snapshot's JSON
// (the "tick" payload). No sleep, no database, no window. The idle readings replay a simulated day
// (50 minutes at the keyboard, then 10 minutes away), so actives, overtimes and breaks all occur.
//
// Usage: tick_path_bench [ticks]   (default 36000, ten simulated hours)
// It prints the wall time per tick. For an exact instruction count, run it under callgrind with
// collection limited to the loop:
//   valgrind --tool=callgrind --toggle-collect=corvane_bench_run_ticks ./tick_path_bench 36000
// and divide the collected instruction count by the number of ticks.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "timer/app_state.h"
#include "timer/snapshot.h"
#include "timer/timer_state.h"

namespace {

constexpr uint64_t kCycleSecs = 3600;  // one simulated hour
constexpr uint64_t kAwayFrom = 3000;   // the user leaves after 50 minutes

// The idle reading of simulated second `i`: a few seconds between key presses while working, then
// a steadily growing idle time while away.
uint64_t idle_reading_at(uint64_t i) {
    const uint64_t t = i % kCycleSecs;
    return t < kAwayFrom ? t % 4 : t - kAwayFrom + 1;
}

}  // namespace

// One tick each, as the ticker does it, for `ticks` ticks. Kept out of line with a plain name so
// that callgrind can limit its counting to it. Returns the total size of the JSON texts written, so
// that the work cannot be optimised away; counts the phase changes into `changes`.
extern "C" __attribute__((noinline)) uint64_t corvane_bench_run_ticks(corvane::AppState* app,
                                                                       uint64_t ticks,
                                                                       uint64_t* changes) {
    uint64_t bytes = 0;
    std::string last_label = "active";
    for (uint64_t i = 0; i < ticks; ++i) {
        const uint64_t idle = idle_reading_at(i);
        corvane::StateSnapshot snapshot;
        {
            auto held = app->timer->lock();
            if (!held) return bytes;
            corvane::step_timer(**held, idle);
            snapshot = corvane::build_snapshot(**held);
        }
        const std::string_view label = corvane::phase_label(snapshot);
        if (label != last_label) {
            last_label = label;
            ++*changes;
        }
        const std::string json = corvane::serialize_snapshot(snapshot);
        bytes += json.size();
    }
    return bytes;
}

int main(int argc, char** argv) {
    uint64_t ticks = 36000;
    if (argc > 1) {
        char* end = nullptr;
        const unsigned long long parsed = std::strtoull(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || parsed == 0) {
            std::fprintf(stderr, "usage: %s [ticks > 0]\n", argv[0]);
            return 2;
        }
        ticks = parsed;
    }
    corvane::AppState app;
    uint64_t changes = 0;
    const auto start = std::chrono::steady_clock::now();
    const uint64_t bytes = corvane_bench_run_ticks(&app, ticks, &changes);
    const auto end = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(end - start).count();
    std::printf("ticks: %llu  phase changes: %llu  JSON bytes: %llu\n",
                static_cast<unsigned long long>(ticks), static_cast<unsigned long long>(changes),
                static_cast<unsigned long long>(bytes));
    std::printf("wall time per tick: %.1f ns\n", ns / static_cast<double>(ticks));
    return 0;
}
