// ProgramState: what the program owns while it runs, beside the window shell. Start-up builds the
// one record before the shell exists and hands it to the command handler, the set-up hook and the
// exit callback, which capture it; the ticker thread shares the timer and the phase cursor. Each
// member guards itself with its own lock, so the record needs none of its own. It lives until the
// process ends.
#pragma once

#include <memory>

#include "app/cursor_state.h"
#include "app/prev_main_size.h"
#include "app/stats_db.h"
#include "timer/app_state.h"
#include "util/line_budget.h"

namespace corvane {

struct ProgramState {
    // AppState: the timer record, at its defaults from start-up on; shared with the ticker.
    AppState app_state;
    // PrevMainSize: the widget view's saved size; absent at start.
    PrevMainSize prev_main_size;
    // CursorState: the phase in progress and the ended phases held for a later write. Made by the
    // set-up hook, null before it ran (a launch that never got that far has no phase to record);
    // shared with the ticker.
    std::shared_ptr<CursorState> cursor;
    // StatsDb: get_stats' connection. Made by the set-up hook (holding a connection or none); the
    // record itself is never replaced; null before it ran.
    std::shared_ptr<StatsDb> stats_db;
    // How many log lines the pages may still write (`log_line`): a start-up's worth at once, then one
    // a second, the lines that tell of dropped ones included (an hour of flood writes about 3,800).
    LineBudget page_lines{1, 200, LineBudget::Notes::own_lines};
};

}  // namespace corvane
