// Whether the web process behind one window still answers; see responsiveness_watch.h.
#include "shell/responsiveness_watch.h"

#include <algorithm>

namespace corvane::shell {

void ResponsivenessWatch::script_sent(Clock::time_point now) {
    if (outstanding_ == 0 || (last_sent_ && now - *last_sent_ >= kSenderHeld)) scripts_silent_since_ = now;
    last_sent_ = now;
    ++outstanding_;
}

ResponsivenessWatch::Clock::duration ResponsivenessWatch::script_answered(Clock::time_point now) {
    const Clock::duration silence = scripts_silent_since_ ? now - *scripts_silent_since_ : Clock::duration{0};
    if (outstanding_ > 0) --outstanding_;
    // Alive now; a later script still out is waited for from here.
    if (outstanding_ > 0) {
        scripts_silent_since_ = now;
    } else {
        scripts_silent_since_.reset();
    }
    return silence;
}

void ResponsivenessWatch::script_dropped() {
    if (outstanding_ > 0) --outstanding_;
    if (outstanding_ == 0) scripts_silent_since_.reset();
}

std::optional<ResponsivenessWatch::Clock::duration> ResponsivenessWatch::engine_reported(bool responsive,
                                                                                           Clock::time_point now) {
    if (!responsive) {
        if (!engine_silent_since_) engine_silent_since_ = now;
        return std::nullopt;
    }
    if (!engine_silent_since_) return std::nullopt;
    const Clock::duration silence = now - *engine_silent_since_;
    engine_silent_since_.reset();
    return silence;
}

bool ResponsivenessWatch::hung(Clock::time_point now) const {
    const bool scripts = scripts_silent_since_ && now - *scripts_silent_since_ >= kUnansweredBound;
    const bool engine = engine_silent_since_ && now - *engine_silent_since_ >= kUnansweredBound;
    return scripts || engine;
}

std::optional<ResponsivenessWatch::Clock::duration> ResponsivenessWatch::silent_for(Clock::time_point now) const {
    std::optional<Clock::time_point> since = scripts_silent_since_;
    if (engine_silent_since_) since = since ? std::min(*since, *engine_silent_since_) : *engine_silent_since_;
    if (!since) return std::nullopt;
    return now - *since;
}

void ResponsivenessWatch::reset() {
    outstanding_ = 0;
    last_sent_.reset();
    scripts_silent_since_.reset();
    engine_silent_since_.reset();
}

}  // namespace corvane::shell
