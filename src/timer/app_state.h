// AppState: the one shared handle to the focus timer. The ticker thread and the page commands hold
// the same instance; every read or write of the record happens with its lock held.
#pragma once

#include <memory>

#include "timer/timer_state.h"
#include "util/guarded.h"

namespace corvane {

using SharedTimer = Guarded<TimerState>;

struct AppState {
    std::shared_ptr<SharedTimer> timer = std::make_shared<SharedTimer>();
};

}  // namespace corvane
