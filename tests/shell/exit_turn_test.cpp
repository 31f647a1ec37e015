// The turn of the exit work across threads: of many threads asking at once one runs it and every
// other waits until that run is over (nothing may end the process under a save in progress); the
// thread inside the run that asks again is told so instead of waiting for itself.
#include "shell/exit_turn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using corvane::shell::ExitTurn;

TEST(ExitTurn, OneThreadRunsTheWorkAndTheOthersWaitForIt) {
    constexpr int kThreads = 8;
    ExitTurn turn;
    std::atomic<int> asking{0};
    std::atomic<bool> work_over{false};
    std::vector<ExitTurn::Outcome> outcomes(kThreads);
    // One byte each: the bits of a std::vector<bool> share words, and the threads write at once.
    std::vector<char> saw_work_over(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++asking;
            outcomes[i] = turn.take();
            if (outcomes[i] == ExitTurn::Outcome::Yours) {
                // The work: it lasts until every thread has come to ask, so that they ask during it.
                while (asking.load() < kThreads) std::this_thread::yield();
                work_over = true;
                turn.finish();
            }
            saw_work_over[i] = work_over.load();
        });
    }
    for (std::thread& thread : threads) thread.join();

    int runs = 0;
    for (int i = 0; i < kThreads; ++i) {
        if (outcomes[i] == ExitTurn::Outcome::Yours) {
            ++runs;
            continue;
        }
        EXPECT_EQ(outcomes[i], ExitTurn::Outcome::Done) << "thread " << i;
        EXPECT_TRUE(saw_work_over[i]) << "thread " << i << " went on while the work ran";
    }
    EXPECT_EQ(runs, 1);
}

TEST(ExitTurn, TheRunnerAskingAgainIsToldInsteadOfWaitingForItself) {
    ExitTurn turn;
    ASSERT_EQ(turn.take(), ExitTurn::Outcome::Yours);
    EXPECT_EQ(turn.take(), ExitTurn::Outcome::Reentered);  // a wait here would never end

    turn.finish();
    EXPECT_EQ(turn.take(), ExitTurn::Outcome::Done);  // over: no second run, on any thread
}
