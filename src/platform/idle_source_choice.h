// The choice of the idle source on a system that has several ways of telling the user's idle time
// (Linux: one per desktop family). The candidates are tried once, in a fixed order; the first that
// opens and answers is kept for the life of the process. When none does, the error names every
// candidate with the reason it was refused, so that the one log line of the missing idle source
// says why. OS-free: the candidates themselves live with their platform.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/result.h"

namespace corvane::platform {

// Reads the idle time of an opened source: milliseconds since the user's last input, or an error.
using IdleReader = std::function<Result<uint64_t>()>;

// One way of reading the idle time, as the chooser sees it. `open` connects to the source and
// proves that it answers; its error text is the reason the candidate is refused.
struct IdleCandidate {
    std::string name;
    std::function<Result<IdleReader>()> open;
};

// The candidate that was kept.
struct IdleSource {
    std::string name;
    IdleReader read;
};

// Opens the candidates in order and keeps the first that opens. Later candidates are not opened.
// With none left the error is "{name}: {reason}" for each candidate, in order, joined by "; ".
Result<IdleSource> choose_idle_source(const std::vector<IdleCandidate>& candidates);

// Refuses a source that answers but never changes (some services answer a constant, often 0):
// takes up to `readings` readings with `pause` between them and succeeds at the first reading that
// differs from the first one. A failed reading fails at once with its own error. The error of a
// constant source is "answers but never changes (always {value} ms)".
Status require_changing_readings(const IdleReader& read, int readings, const std::function<void()>& pause);

}  // namespace corvane::platform
