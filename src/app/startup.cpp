// Start-up, in order: the watch for the end of the session, command line, debug file, environment
// report, the shell assembled, the context built on a thread with a large stack, the shell built
// (its single-instance guard first, before the toolkit starts) and its event loop run. All start-up
// lines are written before the shell is assembled, so a second launch that the single-instance
// guard turns away has written them too.
#include "app/startup.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/handle_invoke.h"
#include "app/on_second_instance.h"
#include "app/program_state.h"
#include "app/session_end.h"
#include "app/setup_app.h"
#include "app_context/app_context.h"
#include "log/log.h"
#include "platform/append_file.h"
#include "platform/big_stack_thread.h"
#include "platform/command_line.h"
#include "platform/fatal_stop.h"
#include "platform/os_info.h"
#include "shell/plugins/autostart_plugin.h"
#include "shell/plugins/opener_plugin.h"
#include "shell/plugins/single_instance_plugin.h"
#include "shell/plugins/store_plugin.h"
#include "shell/shell.h"

namespace corvane {

namespace {

// Opens the debug log file named on the command line and makes it LOG_FILE.
void open_debug_file(const std::string& path) {
    auto file = platform::open_append_file(path);
    if (!file) {
        log_message("--debug: could not open log file '" + path + "': " + file.error().message);
        return;
    }
    set_log_file(std::move(file).value());
    log_message("debug logging enabled -> " + path);
}

// The builder with everything the program hands to the shell, in the order the shell relies on. The
// command handler and the set-up hook capture the program's record.
shell::ShellBuilder assemble_shell(const std::shared_ptr<ProgramState>& program) {
    shell::ShellBuilder builder;
    // The guard stays first: it ends a second launch before any other plug-in starts.
    builder.plugin(shell::make_single_instance_plugin(
        [](const shell::AppHandle& app, std::vector<std::string> args, std::string cwd) {
            on_second_instance(app, args, cwd);
        }));
    builder.plugin(shell::make_autostart_plugin({std::string(AUTOSTARTED_OPTION)}));
    builder.plugin(shell::make_opener_plugin());
    builder.plugin(shell::make_store_plugin());
    builder.plugin(shell::make_resources_plugin());
    builder.command_handler = [program](shell::PageCommand& command) {
        return commands::handle_invoke(*program, command);
    };
    builder.setup_hook = [program](const shell::AppHandle& app) { return setup_app(*program, app); };
    return builder;
}

// Builds the application context on a thread with an 8 MiB stack while this thread waits.
AppContext build_context() {
    std::optional<AppContext> slot;
    AssetTable table = embedded_asset_table();
    const auto outcome = platform::run_with_stack(CONTEXT_BUILD_STACK_BYTES, [&slot, &table] {
        run_build_app_context(slot, std::move(table));
    });
    switch (outcome.kind) {
        case platform::BigStackOutcome::ThreadNotCreated:
            platform::fatal_stop("unable to create thread with 8MiB stack: " + outcome.reason);
        case platform::BigStackOutcome::BodyFailed:
            platform::fatal_stop("the generated application context failed while it was being created: " +
                                 outcome.reason);
        case platform::BigStackOutcome::Finished:
            break;
    }
    if (!slot) {
        platform::fatal_stop("the generated application context failed while it was being created: no context");
    }
    return std::move(*slot);
}

}  // namespace

int run() {
    // A terminate request at any moment from here on ends the program cleanly (app/session_end.h).
    watch_for_session_end();
    // An unreadable command line counts as an empty one: no debug file, not autostarted.
    auto arguments = platform::process_arguments();
    const CommandLine command_line =
        parse_command_line(arguments ? std::move(arguments).value() : std::vector<std::string>{});
    if (command_line.debug_path) open_debug_file(*command_line.debug_path);
    for (const std::string& line : platform::environment_report_lines(command_line.autostarted)) {
        log_message(line);
    }

    // What the program owns while it runs: the timer at its defaults and the widget view's saved
    // size from here on, the cursor and the statistics connection from set-up on.
    const auto program = std::make_shared<ProgramState>();
    shell::ShellBuilder builder = assemble_shell(program);
    AppContext context = build_context();

    auto built = shell::build_shell(std::move(builder), std::move(context));
    if (!built) platform::fatal_stop("error while running corvane application: " + built.error().message);

    // The exit flush runs on the Exit event: on the main thread, or, when the web engine ends the
    // program, on the engine's thread of the abort (the flush touches no window; shell/shell.h).
    shell::run_shell(std::move(built).value(), [program](const shell::AppHandle& app, const shell::RunEvent& event) {
        if (event.kind == shell::RunEventKind::Exit) flush_on_exit(*program, app);
    });
}

int app_main() {
    try {
        return run();
    } catch (const std::exception& e) {
        platform::fatal_stop(std::string("corvane: ") + e.what());
    } catch (...) {
        platform::fatal_stop("corvane: unknown failure");
    }
}

}  // namespace corvane
