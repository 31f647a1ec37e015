// The pause before a page is loaded again after its web process ended: growing with quick ends in
// a row, capped, and back to none once the page has stayed up for a while.
#include "shell/page_reload_pause.h"

#include <gtest/gtest.h>

using corvane::shell::kLongestReloadPause;
using corvane::shell::kPageSettledAfter;
using corvane::shell::plan_page_reload;
using namespace std::chrono_literals;

TEST(PageReloadPause, FollowsTheTable) {
    struct Case {
        unsigned before;
        std::chrono::steady_clock::duration alive;
        unsigned quick_ends;
        std::chrono::seconds pause;
    };
    const Case cases[] = {
        {0, 0s, 1, 0s},                              // first end, even at once after the load
        {0, 10min, 1, 0s},                           // first end after a long life
        {1, 200ms, 2, 1s},                           // ended again at once
        {2, 1s, 3, 2s},
        {3, 2s, 4, 4s},
        {4, 5s, 5, 8s},
        {5, 59s, 6, 16s},                            // just short of settled still counts
        {6, 1s, 7, kLongestReloadPause},             // 32 s is past the cap
        {40, 1s, 41, kLongestReloadPause},           // no overflow of the doubling
        {~0u, 1s, ~0u, kLongestReloadPause},         // nor of the count
        {6, kPageSettledAfter, 1, 0s},               // settled: a first end again
        {~0u, 1h, 1, 0s},
    };
    for (const Case& c : cases) {
        const auto got = plan_page_reload(c.before, c.alive);
        EXPECT_EQ(got.quick_ends, c.quick_ends) << "before " << c.before;
        EXPECT_EQ(got.pause, c.pause) << "before " << c.before;
    }
}

TEST(PageReloadPause, NeverShrinksWhileEndsComeQuickly) {
    unsigned quick = 0;
    std::chrono::seconds last{0};
    for (int i = 0; i < 100; ++i) {
        const auto got = plan_page_reload(quick, 100ms);
        EXPECT_GE(got.pause, last);
        EXPECT_LE(got.pause, kLongestReloadPause);
        quick = got.quick_ends;
        last = got.pause;
    }
    EXPECT_EQ(last, kLongestReloadPause);
}
