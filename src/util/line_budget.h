// LineBudget: how many log lines a source that outside input drives may write, so that a page or a
// site cannot fill the user's disk with the log. A token bucket: up to `burst` lines at once, then
// `per_second` lines a second; what goes over is dropped and counted, for the caller to say so.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace corvane {

class LineBudget {
public:
    using Clock = std::chrono::steady_clock;

    // What to do with one line. A run of dropped lines (lines dropped with less than a second
    // between them) is announced once, at its first line, and its count is reported with the first
    // line written after it has ended.
    struct Admission {
        bool write = true;        // write the line
        bool first_drop = false;  // the line is dropped, the first of a run of dropped lines
        uint64_t dropped = 0;     // when writing: the lines of the run that ended before this one
    };

    LineBudget(double per_second, double burst);

    // Takes one line's token at `now` when there is one. Safe from any thread.
    Admission admit(Clock::time_point now);

    double per_second() const { return per_second_; }

private:
    std::mutex mutex_;
    const double per_second_;
    const double burst_;
    double tokens_;
    bool started_ = false;
    Clock::time_point last_;
    uint64_t dropped_ = 0;  // lines of the current or last run not yet reported
    Clock::time_point last_drop_;
};

}  // namespace corvane
