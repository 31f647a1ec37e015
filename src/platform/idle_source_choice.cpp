// The idle-source chooser: first candidate that opens wins; every refusal is kept for the log.
#include "platform/idle_source_choice.h"

namespace corvane::platform {

Result<IdleSource> choose_idle_source(const std::vector<IdleCandidate>& candidates) {
    std::string refusals;
    for (const IdleCandidate& candidate : candidates) {
        Result<IdleReader> opened = candidate.open ? candidate.open() : Result<IdleReader>(make_error("not available"));
        if (opened) return IdleSource{candidate.name, std::move(opened).value()};
        if (!refusals.empty()) refusals += "; ";
        refusals += candidate.name + ": " + opened.error().message;
    }
    if (refusals.empty()) return make_error("no idle source is known on this system");
    return make_error(refusals);
}

Status require_changing_readings(const IdleReader& read, int readings, const std::function<void()>& pause) {
    auto first = read();
    if (!first) return first.error();
    for (int i = 1; i < readings; ++i) {
        pause();
        auto next = read();
        if (!next) return next.error();
        if (*next != *first) return Ok{};
    }
    return make_error("answers but never changes (always " + std::to_string(*first) + " ms)");
}

}  // namespace corvane::platform
