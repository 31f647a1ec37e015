// Whether the web process behind one window still answers, told by the window's own scripts: every
// event delivered to its page is a script, and the engine reports when the page has run it. A
// silence is a stretch during which a script of the window waits with no answer since it went out
// or since the last answer; a process that stays silent for kUnansweredBound is taken as hung.
// Toolkit-free: the backend feeds it the events and the time.
#pragma once

#include <chrono>
#include <optional>

namespace corvane::shell {

// How long a web process may stay silent before it is ended. A busy machine delays the answers
// (bench/web_engine_notes.md has the longest silences measured under full load); a hung process
// freezes every window until then.
inline constexpr std::chrono::seconds kUnansweredBound{10};
// Silences at least this long are worth a log line when they end.
inline constexpr std::chrono::seconds kNotableSilence{1};
// A window that sent no script for this long was held itself (the whole program stopped by a
// debugger or by job control, the machine's clock not): its silence counts afresh from its next
// script, since the process had no chance to answer while the window was held.
inline constexpr std::chrono::seconds kSenderHeld{3};

class ResponsivenessWatch {
public:
    using Clock = std::chrono::steady_clock;

    // A script went to the page.
    void script_sent(Clock::time_point now);
    // The page ran one of its scripts (the oldest outstanding; they run in order). Returns how long
    // the silence that it ends lasted.
    Clock::duration script_answered(Clock::time_point now);
    // One of its scripts will never be answered (its page went away): no sign of life, but nothing
    // to wait for either.
    void script_dropped();
    // The process has been silent for kUnansweredBound or longer.
    bool hung(Clock::time_point now) const;
    // How long the process has been silent, or nothing when it is not.
    std::optional<Clock::duration> silent_for(Clock::time_point now) const;
    // The process ended: nothing is outstanding any more.
    void reset();

private:
    unsigned outstanding_ = 0;
    std::optional<Clock::time_point> last_sent_;
    std::optional<Clock::time_point> silent_since_;
};

}  // namespace corvane::shell
