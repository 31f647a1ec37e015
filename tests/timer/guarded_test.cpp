// Breakable locks: a thread that fails while holding one marks it broken for everyone after it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "util/guarded.h"

namespace corvane {
namespace {

TEST(Guarded, StaysUsableWhenNothingFails) {
    Guarded<int> g(1);
    { auto held = g.lock(); ASSERT_TRUE(held); **held = 2; }
    auto held = g.lock();
    ASSERT_TRUE(held);
    EXPECT_EQ(**held, 2);
    EXPECT_FALSE(g.broken());
}

TEST(Guarded, AnExceptionCaughtInsideTheHoldDoesNotBreakIt) {
    Guarded<int> g(0);
    {
        auto held = g.lock();
        try { throw std::runtime_error("handled"); } catch (const std::exception&) {}
    }
    EXPECT_FALSE(g.broken());
}

TEST(Guarded, AnExceptionUnwindingThroughTheHoldBreaksItForOtherThreads) {
    Guarded<int> g(0);
    std::thread t([&] {
        try {
            auto held = lock_or_throw(g);
            *held = 5;
            throw std::runtime_error("failed mid-update");
        } catch (const std::exception&) {
        }
    });
    t.join();
    EXPECT_TRUE(g.broken());
    EXPECT_FALSE(g.lock().has_value());
    EXPECT_THROW(lock_or_throw(g), BrokenLock);
    // The mutex itself was released: another lock attempt does not hang.
    EXPECT_FALSE(g.lock().has_value());
}

}  // namespace
}  // namespace corvane
