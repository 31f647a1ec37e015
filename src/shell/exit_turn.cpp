// The turn of the exit work; see exit_turn.h.
#include "shell/exit_turn.h"

namespace corvane::shell {

ExitTurn::Outcome ExitTurn::take() {
    std::unique_lock<std::mutex> hold(mutex_);
    if (state_ == State::Free) {
        state_ = State::Running;
        runner_ = std::this_thread::get_id();
        return Outcome::Yours;
    }
    if (state_ == State::Running && runner_ == std::this_thread::get_id()) return Outcome::Reentered;
    finished_.wait(hold, [this] { return state_ == State::Finished; });
    return Outcome::Done;
}

void ExitTurn::finish() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        state_ = State::Finished;
    }
    finished_.notify_all();
}

}  // namespace corvane::shell
