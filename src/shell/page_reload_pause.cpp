// The pause before a window loads its page again after the page's web process ended.
#include "shell/page_reload_pause.h"

namespace corvane::shell {

PageReload plan_page_reload(unsigned quick_ends_before, std::chrono::steady_clock::duration alive) {
    const unsigned earlier = alive >= kPageSettledAfter ? 0 : quick_ends_before;
    std::chrono::seconds pause{0};
    if (earlier > 0) {
        // 2^(earlier - 1) seconds, without shifting past the cap (and past the width of the type).
        pause = std::chrono::seconds{1};
        for (unsigned i = 1; i < earlier && pause < kLongestReloadPause; ++i) pause *= 2;
        if (pause > kLongestReloadPause) pause = kLongestReloadPause;
    }
    const unsigned counted = earlier == ~0u ? earlier : earlier + 1;
    return PageReload{counted, pause};
}

}  // namespace corvane::shell
