// The totals query over a full retention window: a database file in a temporary folder holding 180
// days of dense history (100,000 finished phases), then the time of stats_since for today's window
// (since local midnight) and for since = 0 (every row), each the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/phase_log.h"
#include "db/phase_stats.h"
#include "timer/clock.h"

namespace {

constexpr int64_t kRetentionSecs = 180 * 86400;
constexpr int kRows = 100'000;
constexpr int kRuns = 21;

int64_t local_midnight(int64_t now) {
    std::time_t t = static_cast<std::time_t>(now);
    std::tm local = *std::localtime(&t);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

// Fills the table with kRows back-to-back phases ending now, in one transaction (log_phases writes
// its rows in one).
bool fill_history(corvane::DbConnection& db, int64_t now) {
    static const char* const kCycle[] = {"active", "break", "active", "overtime", "break"};
    const int64_t step = kRetentionSecs / kRows;
    std::vector<corvane::PhaseRow> rows;
    rows.reserve(kRows);
    int64_t started = now - kRetentionSecs;
    for (int i = 0; i < kRows; ++i, started += step) rows.push_back({kCycle[i % 5], started, started + step});
    return corvane::log_phases(db, rows);
}

// Median wall time of kRuns calls of stats_since, in microseconds; negative when a call failed.
double median_micros(const corvane::DbConnection& db, int64_t since, corvane::PhaseStats& out) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        corvane::Result<corvane::PhaseStats> stats = corvane::stats_since(db, since);
        const auto end = std::chrono::steady_clock::now();
        if (!stats) {
            std::fprintf(stderr, "stats_since(%lld): %s\n", static_cast<long long>(since),
                         stats.error().message.c_str());
            return -1;
        }
        out = *stats;
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("corvane-stats-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    int status = 0;
    {
        corvane::Result<corvane::DbConnection> db = corvane::open_db(dir / "corvane.db");
        if (!db) {
            std::fprintf(stderr, "open_db: %s\n", db.error().message.c_str());
            status = 1;
        } else {
            const int64_t now = corvane::now_unix_secs();
            if (!fill_history(*db, now)) {
                status = 1;
            } else {
                const int64_t midnight = local_midnight(now);
                corvane::PhaseStats today, all;
                const double today_us = median_micros(*db, midnight, today);
                const double all_us = median_micros(*db, 0, all);
                if (today_us < 0 || all_us < 0) {
                    status = 1;
                } else {
                    std::printf("rows: %d over 180 days; median of %d runs\n", kRows, kRuns);
                    std::printf("stats_since(today's midnight): %10.1f us  %s\n", today_us,
                                corvane::serialize_phase_stats(today).c_str());
                    std::printf("stats_since(0):                %10.1f us  %s\n", all_us,
                                corvane::serialize_phase_stats(all).c_str());
                }
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
