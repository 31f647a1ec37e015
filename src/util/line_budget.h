// LineBudget: how many log lines a source that outside input drives may write, so that a page or a
// site cannot fill the user's disk with the log. A token bucket: up to `burst` lines at once, then
// `per_second` lines a second; what goes over is dropped and counted, and every dropped line is
// reported once, in the count handed out with the next line written.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace corvane {

class LineBudget {
public:
    using Clock = std::chrono::steady_clock;

    // How the caller tells of dropped lines. With `in_the_line` the count rides on the next line
    // written, at no cost. With `own_lines` the announcement of a run of dropped lines and each
    // count are log lines of their own, and take a token like any other line, so that a flood
    // writes no more than the budget's lines in all, notes included.
    enum class Notes { in_the_line, own_lines };

    // What to do with one line. A run of dropped lines (it ends with the first line written a second
    // or more after the last dropped one) is announced once, at its first line.
    struct Admission {
        bool write = true;        // write the line
        bool first_drop = false;  // the line is dropped, the first of a run of dropped lines
        uint64_t dropped = 0;     // when writing: the lines dropped since the last count, to tell first
    };

    LineBudget(double per_second, double burst, Notes notes = Notes::in_the_line);

    // Takes one line's token at `now` (two when a count goes with it as a line of its own) when
    // there are enough. Safe from any thread.
    Admission admit(Clock::time_point now);

    double per_second() const { return per_second_; }

private:
    std::mutex mutex_;
    const double per_second_;
    const double burst_;
    const Notes notes_;
    double tokens_;            // below 0 after an announcement that found none: owed, at most one
    bool started_ = false;
    Clock::time_point last_;
    bool in_run_ = false;      // a run of dropped lines is going on
    uint64_t dropped_ = 0;     // lines dropped and not yet counted
    Clock::time_point last_drop_;
};

}  // namespace corvane
