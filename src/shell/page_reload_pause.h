// The pause before a window loads its page again after the page's web process ended. A process
// that ended once is replaced at once; one that keeps ending is replaced after a pause that doubles
// with each quick end, up to a cap, so that a page that kills its process at every load cannot
// keep the machine busy with reloads. A page that stayed up for a while starts the count afresh.
#pragma once

#include <chrono>

namespace corvane::shell {

// How long a reloaded page must stay up before its next end counts as a first one again.
inline constexpr std::chrono::seconds kPageSettledAfter{60};
// The longest pause between two reloads.
inline constexpr std::chrono::seconds kLongestReloadPause{30};

struct PageReload {
    unsigned quick_ends;          // ends in a row, this one included, each soon after the load before it
    std::chrono::seconds pause;   // wait this long before loading the page again
};

// The reload after an end of the web process. `quick_ends_before`: the `quick_ends` of the last
// reload (0 when there was none); `alive`: how long the page was up since it was last loaded.
// Pauses in a row: 0 s, 1 s, 2 s, 4 s, ... up to kLongestReloadPause.
PageReload plan_page_reload(unsigned quick_ends_before, std::chrono::steady_clock::duration alive);

}  // namespace corvane::shell
