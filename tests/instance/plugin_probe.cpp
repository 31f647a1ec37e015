// A small program around the single-instance plug-in for the process tests: the fake shell
// backend, whose event loop this program's main thread plays, running the queued tasks. After the
// plug-in's set-up it prints "first"; a launch handed over ends inside the set-up and prints
// nothing. Then, after PROBE_READY_AFTER_MS milliseconds (0 unless set: the rest of a start-up),
// it prints "ready" and runs the plug-in's ready stage, as the shell does once its loop is ready.
// Each call of the relaunch callback prints "second-instance main=<1|0> cwd=<cwd> args=<args
// joined by ' '>". When standard input ends, the event loop ends, the exit work runs and "released"
// is printed.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "shell/plugins/single_instance_plugin.h"
#include "probe_output.h"
#include "support/fake_shell.h"

namespace {

using namespace corvane;

using corvane::test::write_out;

}  // namespace

int main() {
    auto backend = std::make_shared<test::FakeBackend>(test::MainThreadTasks::QueueFromOthers);
    const shell::AppHandle app = test::make_app(backend);
    AppContext context;
    context.config.identifier = "com.corvane.app";

    shell::Plugin plugin = shell::make_single_instance_plugin(
        [](const shell::AppHandle& handle, std::vector<std::string> args, std::string cwd) {
            std::string joined;
            for (const auto& arg : args) joined += (joined.empty() ? "" : " ") + arg;
            write_out("second-instance main=" + std::string(handle.is_main_thread() ? "1" : "0") + " cwd=" + cwd +
                      " args=" + joined + "\n");
        });
    if (plugin.name != "single-instance") return 3;
    auto status = plugin.setup(app, context);
    if (!status) {
        write_out("error: " + status.error().message + "\n");
        return 2;
    }
    write_out("first\n");
    const char* delay = std::getenv("PROBE_READY_AFTER_MS");
    if (delay != nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
    write_out("ready\n");
    if (plugin.ready) plugin.ready(app);
    std::thread stdin_watch([backend] {
        char buffer[256];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        backend->end_loop();
    });
    backend->run_loop();
    stdin_watch.join();
    plugin.on_exit(app);
    write_out("released\n");
    return 0;
}
