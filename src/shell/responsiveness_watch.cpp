// Whether the web process behind one window still answers; see responsiveness_watch.h.
#include "shell/responsiveness_watch.h"

namespace corvane::shell {

void ResponsivenessWatch::script_sent(Clock::time_point now) {
    // A silence starts at this script when nothing was outstanding, or when the previous send lies
    // kSenderHeld or more back. For example, with one script sent at 0 s still unanswered and the
    // next sent at 5 s, the silence counts from 5 s. Otherwise a running silence keeps its start.
    if (outstanding_ == 0 || (last_sent_ && now - *last_sent_ >= kSenderHeld)) silent_since_ = now;
    last_sent_ = now;
    ++outstanding_;
}

ResponsivenessWatch::Clock::duration ResponsivenessWatch::script_answered(Clock::time_point now) {
    // An answer with no silence open reports zero.
    const Clock::duration silence = silent_since_ ? now - *silent_since_ : Clock::duration{0};
    if (outstanding_ > 0) --outstanding_;
    // Alive now; a later script still out is waited for from here.
    if (outstanding_ > 0) {
        silent_since_ = now;
    } else {
        silent_since_.reset();
    }
    return silence;
}

void ResponsivenessWatch::script_dropped() {
    // The silence's start is kept while other scripts remain outstanding; it ends only when none
    // is left.
    if (outstanding_ > 0) --outstanding_;
    if (outstanding_ == 0) silent_since_.reset();
}

bool ResponsivenessWatch::hung(Clock::time_point now) const {
    const std::optional<Clock::duration> silence = silent_for(now);
    return silence && *silence >= kUnansweredBound;
}

std::optional<ResponsivenessWatch::Clock::duration> ResponsivenessWatch::silent_for(Clock::time_point now) const {
    if (!silent_since_) return std::nullopt;
    return now - *silent_since_;
}

void ResponsivenessWatch::reset() {
    outstanding_ = 0;
    last_sent_.reset();
    silent_since_.reset();
}

}  // namespace corvane::shell
