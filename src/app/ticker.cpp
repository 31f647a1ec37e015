// The ticker thread. Its two shared locks (the timer record's and the phase cursor's) are never held
// together: the record's lock covers only the in-memory step and the copies, so a page command never
// waits behind the database, the log or the event; the cursor's lock covers the label comparison and,
// on a change, the insert (or the holding of the row), its log lines and the move of the cursor, so
// that the exit flush always sees a consistent pair and every ended phase either written or held.
#include "app/ticker.h"

#include <optional>
#include <string>
#include <system_error>

#include "app/window_table.h"
#include "app/window_tasks.h"
#include "db/connection.h"
#include "db/db_path.h"
#include "db/phase_log.h"
#include "log/log.h"
#include "platform/std_error.h"
#include "timer/snapshot.h"

namespace corvane {

namespace {

// The ticker's database: its own connection, or none. Without one, the phases that end are held
// for the exit flush when the data folder was found, since the flush opens the file there afresh;
// without the folder nothing could ever write them, and they are not kept. The connection follows
// its path: each write goes to the file now there (phase_log.h).
struct TickerStore {
    std::optional<DbConnection> db;
    bool exit_flush_may_write = false;
};

// Opens the ticker's own connection; none when the folder or the database is unavailable.
TickerStore open_ticker_store(const TickerHooks& hooks) {
    auto dir = hooks.data_dir();
    if (!dir) {
        log_message("no app data dir (" + dir.error().message + "); phase logging disabled");
        return {};
    }
    std::error_code ignored;
    std::filesystem::create_directories(*dir, ignored);  // a real problem shows in the open below
    const std::filesystem::path path = database_path(*dir);
    auto db = open_db(path);
    if (!db) {
        log_message("DB open failed: " + db.error().message);
        return {std::nullopt, true};
    }
    log_message("logging phases to " + path.string());
    return {std::optional<DbConnection>(std::move(db).value()), true};
}

// What one iteration copies out of the record under its lock.
struct StepOutcome {
    bool session_ended = false;
    StateSnapshot snapshot;
    bool dismissed = false;
    std::optional<int64_t> snooze_until;
};

StepOutcome step_shared(SharedTimer& timer, uint64_t idle) {
    auto state = lock_or_throw(timer);
    StepOutcome out;
    out.session_ended = step_timer(*state, idle);
    out.snapshot = build_snapshot(*state);
    out.dismissed = state->dismissed;
    out.snooze_until = state->snooze_until;
    return out;
}

// Keeps `row` among the held rows and says so with `line` and the count now held; when that passes
// the limit, also says which phase was given up.
void hold_phase(HeldPhases& held, PhaseRow row, const std::string& line) {
    const std::optional<PhaseRow> dropped = held.hold(std::move(row));
    log_message(line + " (" + std::to_string(held.size()) + " held)");
    if (dropped) {
        log_message("held phase rows over their limit of " + std::to_string(held.limit()) +
                    " \u2014 dropped the oldest, '" + dropped->phase + "' from " + std::to_string(dropped->started) +
                    " to " + std::to_string(dropped->ended) + " (" +
                    std::to_string(dropped->ended - dropped->started) + "s)");
    }
}

// Records the ended phase and moves the cursor when `label` differs from the cursor's label. The
// rows held from earlier failed writes go first, in the same transaction. The log says what became
// of the phase: "logged phase" only for a row that was written ("wrote {n} held phase row(s)"
// before it when held rows went along); after a failed insert (logged by the write itself) or
// without a connection, that it is held; without a data folder, that nothing was recorded. After
// the exit flush has closed the cursor nothing is recorded: the flush wrote the phase in progress.
void follow_phase(CursorState& cursor, std::string_view label, TickerStore& store, const TickerHooks& hooks) {
    auto locked = lock_or_throw(cursor);
    CursorRecord& record = *locked;
    if (record.closed || record.current.first == label) return;
    const int64_t now = hooks.now();
    PhaseRow ended{std::string(record.current.first), record.current.second, now};
    const std::string named = "'" + ended.phase + "' (" + std::to_string(now - ended.started) + "s)";
    if (store.db) {
        if (log_phase_after_held(*store.db, record.held, ended)) {
            log_message("logged phase " + named);
        } else {
            hold_phase(record.held, std::move(ended), "phase " + named + " ended \u2014 held for the next write");
        }
    } else if (store.exit_flush_may_write) {
        hold_phase(record.held, std::move(ended), "phase " + named + " ended \u2014 no database, held for the exit flush");
    } else {
        log_message("phase " + named + " ended \u2014 not recorded, no database");
    }
    record.current = PhaseCursor{label, now};
}

// The break-window rule for one iteration (see the header of this file for the locks).
void apply_break_rule(const shell::AppHandle& app, SharedTimer& timer, const StepOutcome& step, int64_t now) {
    if (step.session_ended && step.snapshot.on_break) {
        log_message("break started \u2014 opening break window");
        schedule_break_window(app);
        return;
    }
    if (step.snapshot.phase != "break" || step.snapshot.on_break || step.dismissed) return;
    if (step.snooze_until && now < *step.snooze_until) return;
    if (step.snooze_until) {
        // Cleared only when it still holds the end seen at the step: a snooze that a command set
        // in the meantime belongs to the user and must survive.
        auto state = lock_or_throw(timer);
        if (state->snooze_until == step.snooze_until) state->snooze_until.reset();
    }
    if (app.window_exists(BREAK_LABEL)) return;
    log_message("overtime \u2014 opening break window");
    schedule_break_window(app);
}

void ticker_body(const shell::AppHandle& app, SharedTimer& timer, CursorState& cursor, const TickerHooks& hooks) {
    if (auto probe = hooks.query_idle_millis(); !probe) {
        log_message("no idle source available (" + probe.error().message + "); automatic breaks are disabled");
        log_message("no working idle source \u2014 showing the unsupported-system notice and halting the timer");
        schedule_unsupported_window(app);
        return;
    }
    log_message("idle source: " + hooks.idle_source_name);

    TickerStore store = open_ticker_store(hooks);
    if (store.db) {
        const int64_t cutoff = hooks.now() - RETENTION_DAYS * SECONDS_PER_DAY;
        const uint64_t pruned = prune_old_phases(*store.db, cutoff);
        if (pruned != 0) {
            log_message("retention: pruned " + std::to_string(pruned) + " phase row(s) older than " +
                        std::to_string(RETENTION_DAYS) + " days");
        }
    }

    while (hooks.keep_going()) {
        hooks.sleep_tick();
        const uint64_t idle = idle_seconds_of(hooks.query_idle_millis());
        const StepOutcome step = step_shared(timer, idle);
        const std::string_view label = phase_label(step.snapshot);
        follow_phase(cursor, label, store, hooks);
        const int64_t now = hooks.now();
        apply_break_rule(app, timer, step, now);
        app.emit("tick", serialize_snapshot(step.snapshot));
    }
}

}  // namespace

uint64_t idle_seconds_of(const Result<uint64_t>& idle_millis) {
    return idle_millis ? *idle_millis / 1000 : 0;
}

void run_ticker_with(shell::AppHandle app, std::shared_ptr<SharedTimer> timer,
                     std::shared_ptr<CursorState> cursor, const TickerHooks& hooks) {
    // Nothing may escape a detached thread: an escaping exception would end the whole process. A
    // broken lock (or any other failure) ends this thread only; the program runs on without ticks.
    try {
        ticker_body(app, *timer, *cursor, hooks);
    } catch (const std::exception& e) {
        platform::write_std_error(std::string("ticker stopped: ") + e.what() + "\n");
    } catch (...) {
        platform::write_std_error("ticker stopped: unknown failure\n");
    }
}

}  // namespace corvane
