// The window tasks. Every request on a window is made on the main thread and its outcome is not
// read, except the inner-size query and the window build: a request that fails leaves the window as
// it is and the task goes on with its next step.
#include "app/window_tasks.h"

#include <string>

#include "app/window_table.h"
#include "log/log.h"
#include "platform/fatal_stop.h"

namespace corvane {

namespace {

// Shows and focuses the window of `window_spec.label` when it exists, else builds it from `window_spec`.
void ensure_window(const shell::AppHandle& app, const shell::WindowSpec& window_spec, std::string_view created_line,
                   std::string_view failed_prefix) {
    if (auto existing = app.get_window(window_spec.label)) {
        existing->show();
        existing->set_focus();
        return;
    }
    auto built = app.build_window(window_spec);
    if (built) {
        log_message(created_line);
    } else {
        std::string line(failed_prefix);
        line += built.error().message;
        log_message(line);
    }
}

// PrevMainSize's lock is held for one store or one take only, during which nothing can fail; a
// broken lock therefore means a torn record, which is fatal on the main thread.
PrevMainSize::Lock lock_prev_size(PrevMainSize& record) {
    auto held = record.lock();
    if (!held) platform::fatal_stop("the saved size of the main window is unusable: lock poisoned by a failed thread");
    return std::move(*held);
}

}  // namespace

void schedule_break_window(const shell::AppHandle& app) {
    app.run_on_main([copy = app]() { ensure_break_window(copy); });
}

void schedule_unsupported_window(const shell::AppHandle& app) {
    app.run_on_main([copy = app]() { ensure_unsupported_window(copy); });
}

void ensure_break_window(shell::AppHandle app) {
    ensure_window(app, break_window_spec(), "break window created", "FAILED to create break window: ");
}

void ensure_unsupported_window(shell::AppHandle app) {
    ensure_window(app, unsupported_window_spec(), "unsupported-system window created",
                  "FAILED to create unsupported-system window: ");
}

void apply_widget_view(const shell::AppHandle& app, PrevMainSize& prev, bool enabled) {
    auto main = app.get_window(MAIN_LABEL);
    if (!main) return;
    const std::optional<MainWindowSizes> configured = configured_main_sizes(app.config());
    if (!configured) return;

    if (enabled) {
        // A maximised window is saved with its size from before it was maximised, and given that
        // size back first: the widget view is a small window of its own, not a maximised one.
        const bool maximized = main->is_maximized();
        auto size = maximized ? main->normal_size() : main->inner_size();
        {
            auto held = lock_prev_size(prev);
            std::optional<shell::PhysicalSize> kept = *held ? (*held)->size : std::nullopt;
            if (size) kept = *size;
            if (kept || maximized) *held = SavedMainWindow{kept, maximized};
        }
        if (maximized) main->set_maximized(false);
        // The minimum is lowered first, so that the shrink below is not clamped by the old one.
        main->set_resizable(false);
        main->set_min_size(WIDGET_VIEW_SIZE);
        main->set_size(WIDGET_VIEW_SIZE);
        return;
    }

    main->set_resizable(true);
    std::optional<SavedMainWindow> saved;
    {
        auto held = lock_prev_size(prev);
        saved = std::exchange(*held, std::nullopt);
    }
    if (saved && saved->size) {
        main->set_size(*saved->size);
    } else {
        main->set_size(configured->size);
    }
    // Raised only after the window has grown back, for the same reason as above.
    main->set_min_size(configured->min_size);
    // Asked while the window has its normal size and before it shows again, so that the window
    // manager maximises it as it maps and keeps that size for un-maximising.
    if (saved && saved->maximized) main->set_maximized(true);
    // Hiding and showing again makes window managers that ignore a size change of a window they
    // consider fixed-size pick up the new geometry, and brings the widget forward.
    main->hide();
    main->show();
    main->set_focus();
}

void apply_always_on_top(const shell::AppHandle& app, bool enabled) {
    if (auto main = app.get_window(MAIN_LABEL)) main->set_always_on_top(enabled);
}

void hide_main_on_close(shell::Window& main, shell::WindowEvent& event) {
    if (event.kind != shell::WindowEventKind::CloseRequested) return;
    event.prevent_close = true;
    main.hide();
}

}  // namespace corvane
