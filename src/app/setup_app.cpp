// The set-up hook and the exit flush. Together with the ticker's rows they make the statistics
// database cover the whole run: the ticker records each phase when it ends (or holds it when the
// file cannot take it), the exit the held ones and the last one.
#include "app/setup_app.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app/session_end.h"
#include "app/ticker.h"
#include "app/window_table.h"
#include "app/window_tasks.h"
#include "db/connection.h"
#include "db/db_path.h"
#include "db/phase_log.h"
#include "log/log.h"
#include "platform/fatal_stop.h"
#include "timer/clock.h"

namespace corvane {

namespace {

// The statistics connection of set-up; none when the folder or the database is unavailable.
std::optional<DbConnection> open_stats_connection(const shell::AppHandle& app) {
    auto dir = app.app_data_dir();
    if (!dir) {
        log_message("no app data dir for stats DB (" + dir.error().message + ")");
        return std::nullopt;
    }
    std::error_code ignored;
    std::filesystem::create_directories(*dir, ignored);  // a real problem shows in the open below
    auto db = open_db(database_path(*dir));
    if (!db) {
        log_message("stats DB open failed: " + db.error().message);
        return std::nullopt;
    }
    return std::optional<DbConnection>(std::move(db).value());
}

}  // namespace

Status setup_app(ProgramState& program, const shell::AppHandle& app) {
    program.cursor = std::make_shared<CursorState>(CursorRecord(PhaseCursor{"active", now_unix_secs()}));
    program.stats_db = std::make_shared<StatsDb>(open_stats_connection(app));

    try {
        std::thread(run_ticker, app, program.app_state.timer, program.cursor).detach();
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

void flush_on_exit(ProgramState& program, const shell::AppHandle& app) {
    if (!program.cursor) return;  // set-up never ran: nothing is in progress
    auto locked = program.cursor->lock();
    if (!locked) {
        // Only a ticker that failed while recording a phase can break this lock; the record may be
        // half changed, so nothing is written from it.
        log_message("exit flush: phase cursor unusable (lock poisoned); final phase and held rows not written");
        return;
    }
    CursorRecord& record = **locked;
    // The ticker runs until the process ends: from here on the phase in progress and the held rows
    // are this flush's, written or not, and the ticker records no phase change of its own.
    if (record.closed) return;
    record.closed = true;
    const int64_t now = now_unix_secs();
    const auto [phase, start] = record.current;
    std::optional<PhaseRow> final_row;
    if (now > start) final_row = PhaseRow{std::string(phase), start, now};
    if (!final_row && record.held.empty()) return;

    // Rows that do not reach the file now are gone, the final phase with the held ones: the process
    // is ending.
    const std::size_t unwritten = record.held.size() + (final_row ? 1 : 0);
    const auto say_lost = [unwritten] {
        log_message("exit flush: " + std::to_string(unwritten) + " phase row(s) not written \u2014 lost");
    };
    auto dir = app.app_data_dir();
    if (!dir) {
        log_message("exit flush: no app data dir (" + dir.error().message + ")");
        say_lost();
        return;
    }
    auto db = open_db(database_path(*dir));
    if (!db) {
        log_message("exit flush: DB open failed: " + db.error().message);
        say_lost();
        return;
    }
    // The held rows and the final phase go in together, in the order the phases ended. A failed
    // write has logged its own line ("failed to log phase: ..."); only a written row is reported as
    // flushed.
    if (!log_phase_after_held(*db, record.held, final_row)) {
        say_lost();
    } else if (final_row) {
        log_message("flushed final phase '" + final_row->phase + "' (" + std::to_string(now - start) + "s) on exit");
    }
    // The connection closes here, before the cursor's lock is released.
}

}  // namespace corvane
