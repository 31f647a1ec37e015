// A small program around the single-instance guard for the process tests. It takes the guard for
// "com.corvane.app" with a main-thread channel that runs each task at once, prints its role
// ("primary", "unrelayed", "handed-over" or "error: <text>") on a line of its own and, when it
// runs on, prints each relayed launch as "relaunch cwd=<cwd>", one "arg=<arg>" line per argument
// and "end". It runs until its standard input ends, then releases the guard and prints "released".
// PROBE_CALLBACK_DELAY_MS makes the callback sleep before it prints "end".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/single_instance.h"
#include "probe_output.h"

using corvane::test::write_out;

int main() {
    using namespace corvane::platform;
    const char* delay_text = std::getenv("PROBE_CALLBACK_DELAY_MS");
    const int delay_ms = delay_text != nullptr ? std::atoi(delay_text) : 0;

    auto run_inline = [](std::function<void()> task) {
        task();
        return true;
    };
    auto print_relaunch = [delay_ms](RelaunchRequest request) {
        std::string text = "relaunch cwd=" + request.cwd + "\n";
        for (const auto& arg : request.args) text += "arg=" + arg + "\n";
        write_out(text);
        if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        write_out("end\n");
    };
    auto outcome = acquire_single_instance("com.corvane.app", read_this_launch(), run_inline, print_relaunch);
    if (!outcome) {
        write_out("error: " + outcome.error().message + "\n");
        return 2;
    }
    switch (outcome->role) {
        case InstanceRole::HandedOver:
            write_out("handed-over\n");
            std::_Exit(0);
        case InstanceRole::Primary:
            write_out("primary\n");
            break;
        case InstanceRole::Unrelayed:
            write_out("unrelayed\n");
            break;
    }
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    outcome->guard.reset();
    write_out("released\n");
    return 0;
}
