// ExitTurn: who runs the exit work (the Exit event, the program's last save) when several ways of
// ending the process meet. The work runs once: the end of the event loop, a quit while the loop is
// ending, an exit asked in a modal loop, and an abort of the web engine, which can come on any
// thread, all ask for it. A thread that asks while another runs it waits for that run, so that
// nothing ends the process under a save in progress; the thread that is inside the run itself and
// asks again (the engine aborting within the save) is told so instead of waiting for itself.
// Toolkit-free.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane::shell {

class ExitTurn {
public:
    enum class Outcome {
        Yours,      // the caller runs the exit work now, then calls finish() (or ends the process)
        Reentered,  // the calling thread is inside its own run of the exit work, which cannot go on
        Done,       // the exit work has run; on another thread when the call had to wait for it
    };

    // Takes the turn when nobody has taken it. Waits, while another thread runs the work, until that
    // thread calls finish(); a runner that ends the process instead keeps the waiters waiting.
    Outcome take();

    // The run that take() handed out is over; the waiting threads go on.
    void finish();

private:
    enum class State { Free, Running, Finished };

    std::mutex mutex_;
    std::condition_variable finished_;
    State state_ = State::Free;
    std::thread::id runner_;
};

}  // namespace corvane::shell
