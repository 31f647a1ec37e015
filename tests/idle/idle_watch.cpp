// A small driver for the idle-source tests: chooses the idle source as the program does, then reads
// it at a fixed interval for a while, one line per reading, so that a script can inject input in
// between and see the reading fall back.
//   idle_watch <seconds> <interval ms>  -> "source <name>" or "error <refusals>", then
//                                          "ok <millis>" or "fail <text>" per reading
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/idle_time.h"

using namespace corvane;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
    const int interval_ms = argc > 2 ? std::atoi(argv[2]) : 250;
    auto first = platform::query_idle_millis();
    if (!first) {
        std::printf("error %s\n", first.error().message.c_str());
        return 0;
    }
    std::printf("source %s\n", platform::idle_source_name());
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        auto reading = platform::query_idle_millis();
        if (reading) std::printf("ok %llu\n", static_cast<unsigned long long>(*reading));
        else std::printf("fail %s\n", reading.error().message.c_str());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
    }
    return 0;
}
