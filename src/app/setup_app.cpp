// The set-up hook and the exit flush. Together with the ticker's rows they make the statistics
// database cover the whole run: the ticker records each phase when it ends, the exit the last one.
#include "app/setup_app.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "db/connection.h"
#include "db/db_path.h"
#include "db/phase_log.h"
#include "app/cursor_state.h"
#include "app/stats_db.h"
#include "app/session_end.h"
#include "timer/app_state.h"
#include "timer/clock.h"
#include "log/log.h"
#include "app/ticker.h"
#include "platform/fatal_stop.h"
#include "app/window_table.h"
#include "app/window_tasks.h"

namespace corvane {

namespace {

constexpr const char* DB_FILE_NAME = "corvane.db";

// The statistics connection of set-up; none when the folder or the database is unavailable.
std::optional<DbConnection> open_stats_connection(const shell::AppHandle& app) {
    auto dir = app.app_data_dir();
    if (!dir) {
        log_message("no app data dir for stats DB (" + dir.error().message + ")");
        return std::nullopt;
    }
    std::error_code ignored;
    std::filesystem::create_directories(*dir, ignored);  // a real problem shows in the open below
    auto db = open_db(*dir / DB_FILE_NAME);
    if (!db) {
        log_message("stats DB open failed: " + db.error().message);
        return std::nullopt;
    }
    return std::optional<DbConnection>(std::move(db).value());
}

}  // namespace

Status setup_app(const shell::AppHandle& app) {
    shell::AppHandle ticker_app = app;
    auto app_state = app.state().get<AppState>();
    if (!app_state) platform::fatal_stop("set-up: the timer state was not registered at start-up");
    std::shared_ptr<SharedTimer> timer = app_state->timer;

    auto cursor = std::make_shared<CursorState>(PhaseCursor{"active", now_unix_secs()});
    app.state().manage(cursor);

    app.state().manage(std::make_shared<StatsDb>(open_stats_connection(app)));

    try {
        std::thread(run_ticker, std::move(ticker_app), std::move(timer), cursor).detach();
    } catch (const std::system_error& e) {
        platform::fatal_stop(std::string("failed to spawn thread: ") + e.what());
    }

    if (auto main = app.get_window(MAIN_LABEL)) {
        // A weak handle: the shell owns the window, and the handler lives inside it.
        std::weak_ptr<shell::Window> weak_main = main;
        main->on_event([weak_main](shell::WindowEvent& event) {
            if (auto window = weak_main.lock()) hide_main_on_close(*window, event);
        });
    }

    end_session_through(app);
    return Ok{};
}

void flush_on_exit(const shell::AppHandle& app) {
    auto cursor = app.state().get<CursorState>();
    if (!cursor) return;  // set-up never ran: nothing is in progress
    auto held = cursor->lock();
    if (!held) {
        // Only a ticker that failed while recording a phase can break this lock; the pair may be
        // half moved, so no row is written from it.
        log_message("exit flush: phase cursor unusable (lock poisoned); final phase not written");
        return;
    }
    const int64_t now = now_unix_secs();
    const auto [phase, start] = **held;
    if (now <= start) return;

    auto dir = app.app_data_dir();
    if (!dir) {
        log_message("exit flush: no app data dir (" + dir.error().message + ")");
        return;
    }
    auto db = open_db(*dir / DB_FILE_NAME);
    if (!db) {
        log_message("exit flush: DB open failed: " + db.error().message);
        return;
    }
    log_phase(*db, phase, start, now);
    log_message("flushed final phase '" + std::string(phase) + "' (" + std::to_string(now - start) + "s) on exit");
    // The connection closes here, before the cursor's lock is released.
}

}  // namespace corvane
