// build_shell and run_shell on GTK: the plug-ins' set-up in the order added, then GTK's start; the
// configured windows, the set-up hook and the plug-ins' ready work when the loop is ready; the exit
// sequence (exit request -> ExitRequested -> loop ends -> Exit -> pre-exit clean-up: plug-ins'
// on_exit, windows hidden -> process ends with the code); and the web engine's abort (a fatal GLib
// message on any thread -> Exit on that thread -> process ends with the fatal stop's code).
#include <gtk/gtk.h>

#include <atomic>
#include <string>
#include <string_view>

#include "log/log.h"
#include "platform/end_process.h"
#include "platform/fatal_stop.h"
#include "shell/builtin_plugins.h"
#include "shell/exit_turn.h"
#include "shell/gtk/display_guard.h"
#include "shell/gtk/engine_environment.h"
#include "shell/gtk/fatal_messages.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/shell.h"

namespace corvane::shell {

struct BuiltApp {
    AppContext context;
    std::shared_ptr<AppCore> core;
    std::shared_ptr<GtkShellBackend> backend;
    std::vector<Plugin> plugins;  // the program's, for setup, ready and on_exit
    std::function<Status(const AppHandle&)> setup_hook;
    int exit_code = 0;
    bool cleaned_up = false;  // the pre-exit clean-up runs once
};

App::App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;
AppHandle App::handle() const { return AppHandle(impl->core); }

namespace {

WindowSpec spec_from_settings(const WindowSettings& settings) {
    WindowSpec window_spec;
    window_spec.label = settings.label;
    window_spec.page = settings.url;
    window_spec.title = settings.title;
    window_spec.inner_size = LogicalSize{settings.width, settings.height};
    if (settings.min_width || settings.min_height) {
        window_spec.min_size = LogicalSize{settings.min_width.value_or(0), settings.min_height.value_or(0)};
    }
    window_spec.resizable = settings.resizable;
    window_spec.decorations = settings.decorations;
    window_spec.always_on_top = settings.always_on_top;
    window_spec.focused = settings.focus;
    window_spec.centred = settings.center;
    window_spec.visible = settings.visible;
    window_spec.background = settings.background_color;
    return window_spec;
}

struct RunState {
    BuiltApp* app = nullptr;
    std::function<void(const AppHandle&, const RunEvent&)> on_event;
    ExitTurn exit_turn;  // the Exit event goes out once, on whichever way the process ends
    // Set once the set-up hook has returned: from then on what the program keeps for its save is
    // made, and another thread may read it.
    std::atomic<bool> set_up{false};
};

// Tells the program that the process is about to end with `code` (its last chance to save), once.
// When the Exit event is under way on another thread, waits until it is over.
void send_exit_event(RunState& state, const AppHandle& handle, int code) {
    if (state.exit_turn.take() != ExitTurn::Outcome::Yours) return;
    if (state.on_event) state.on_event(handle, RunEvent{RunEventKind::Exit, code});
    state.exit_turn.finish();
}

// The web engine ends the process through GLib's fatal error path (see fatal_messages.h), which
// never returns to the engine: the process ends here, with the fatal stop's code, once the Exit event
// has let the program save. That event runs on the calling thread, whichever it is, and nothing
// else of the exit sequence does: the windows belong to the main thread, and the plug-ins' exit work
// may wait for the main thread, which may be the very thread stuck here. A thread that finds the
// Exit event under way elsewhere waits for it; if this thread is the one running it (the engine
// failed during the save), the save cannot go on and the process ends at once. While this thread
// runs the Exit event, a normal exit that comes meanwhile waits for it and never gets to end the
// process with its own code. Before the set-up hook has returned, another thread sends no Exit event:
// the program may still be making what it saves, and nothing is in progress yet. No exception leaves
// here: GLib's frames lie below (the abort may be memory that ran out), and the process ends anyway.
[[noreturn]] void end_on_engine_abort(RunState& state, const AppHandle& handle, std::string_view domain,
                                      std::string_view message) noexcept {
    try {
        std::string line = "the web engine ended the program: " + escape_control_characters(message);
        if (!domain.empty()) line += " (domain '" + escape_control_characters(domain) + "')";
        log_message(line);
        const bool may_save = handle.is_main_thread() || state.set_up.load(std::memory_order_acquire);
        if (state.exit_turn.take() == ExitTurn::Outcome::Yours && may_save && state.on_event) {
            state.on_event(handle, RunEvent{RunEventKind::Exit, platform::FATAL_EXIT_CODE});
        }
    } catch (...) {
        // What was not saved by now is lost with the process.
    }
    platform::end_process(platform::FATAL_EXIT_CODE);
}

gboolean on_loop_ready(gpointer data) {
    auto* state = static_cast<RunState*>(data);
    BuiltApp& app = *state->app;
    const AppHandle handle(app.core);
    if (state->on_event) state->on_event(handle, RunEvent{RunEventKind::Ready});
    for (const WindowSettings& settings : app.context.config.windows) {
        if (!settings.create) continue;
        const auto built = app.backend->build_window(spec_from_settings(settings));
        if (!built) {
            platform::fatal_stop("failed to create window '" + settings.label + "': " + built.error().message);
        }
    }
    // Runs in the same loop turn as the window creation, so no page command arrives before it.
    if (app.setup_hook) {
        const Status status = app.setup_hook(handle);
        if (!status) platform::fatal_stop("the application set-up failed: " + status.error().message);
    }
    state->set_up.store(true, std::memory_order_release);
    for (const Plugin& plugin : app.plugins) {
        if (plugin.ready) plugin.ready(handle);
    }
    return G_SOURCE_REMOVE;
}

// The shell's pre-exit clean-up, once: the plug-ins' exit work, then every window hidden. Then the
// process ends with `code`; the engine's helper processes end with ours, and static destructors
// are skipped on purpose so that no engine thread runs into a torn-down library.
[[noreturn]] void clean_up_and_exit(BuiltApp& app, int code) {
    if (!app.cleaned_up) {
        app.cleaned_up = true;
        const AppHandle handle(app.core);
        for (const Plugin& plugin : app.plugins) {
            if (plugin.on_exit) plugin.on_exit(handle);
        }
        for (const std::string& label : app.backend->window_labels()) {
            if (const std::shared_ptr<Window> window = app.backend->get_window(label)) window->hide();
        }
    }
    platform::end_process(code);
}

}  // namespace

Result<App> build_shell(ShellBuilder builder, AppContext context) {
    if (!context.assets) return make_error("the application context has no asset table");

    App app;
    app.impl = std::make_unique<BuiltApp>();
    BuiltApp& built = *app.impl;
    built.context = std::move(context);
    built.core = std::make_shared<AppCore>();
    built.core->config = built.context.config;
    built.plugins = builder.plugins;
    built.setup_hook = std::move(builder.setup_hook);

    // The plug-ins start before the toolkit: the single-instance guard hands a later launch over to
    // the running instance without opening the display, so relaying is quick and needs none.
    const AppHandle handle(built.core);
    for (const Plugin& plugin : built.plugins) {
        if (!plugin.setup) continue;
        const Status status = plugin.setup(handle, built.context);
        if (!status) return make_error("plug-in '" + plugin.name + "' failed to start: " + status.error().message);
    }

    apply_engine_environment();
    if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display (GTK failed to start)");
    guard_toolkit_display();
    auto hub = std::make_shared<EventHub>();
    built.backend = std::make_shared<GtkShellBackend>(built.context, hub);
    built.core->backend = built.backend;
    built.backend->set_core(built.core);

    std::vector<Plugin> routed = std::move(builder.plugins);
    for (Plugin& plugin : builtin_plugins(hub, built.context)) routed.push_back(std::move(plugin));
    built.backend->set_router(std::make_shared<CommandRouter>(built.context.permissions, std::move(routed),
                                                              std::move(builder.command_handler)));
    return app;
}

void run_shell(App app, std::function<void(const AppHandle&, const RunEvent&)> on_event) {
    // The app lives until the process ends.
    BuiltApp* built = app.impl.release();
    static RunState state;
    state.app = built;
    state.on_event = std::move(on_event);
    const AppHandle handle(built->core);
    divert_fatal_messages([handle](std::string_view domain, std::string_view message) {
        end_on_engine_abort(state, handle, domain, message);
    });

    // Reached when a command asks to quit after the loop has been told to end but before it has
    // returned (a second quit in the same loop turn): the process ends here, so the Exit event that
    // the end of run_shell would send goes out now.
    built->backend->set_exit_now_handler([built, handle](int code) {
        send_exit_event(state, handle, code);
        clean_up_and_exit(*built, code);
    });
    built->backend->set_exit_handler([built, handle](int code) {
        built->exit_code = code;
        if (state.on_event) state.on_event(handle, RunEvent{RunEventKind::ExitRequested, code});
        if (g_main_depth() > 1) {
            // A modal loop (a dialog of the toolkit or the engine) runs inside the main loop, which
            // would not return before that loop ends, maybe never: the exit is completed here.
            built->backend->mark_loop_ended();
            send_exit_event(state, handle, code);
            clean_up_and_exit(*built, code);
        }
        gtk_main_quit();
        // Tasks queued behind the exit request are discarded with the loop.
        built->backend->mark_loop_ended();
    });
    g_idle_add_full(G_PRIORITY_DEFAULT, on_loop_ready, &state, nullptr);
    gtk_main();

    built->backend->mark_loop_ended();
    const int code = built->exit_code;
    send_exit_event(state, handle, code);
    clean_up_and_exit(*built, code);
}

}  // namespace corvane::shell
