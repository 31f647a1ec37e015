// The two ways to bound the web process's memory, measured side by side on a bare WebKitGTK view:
// the engine's own (WebKitMemoryPressureSettings with a kill threshold, which needs the engine's
// memory-pressure monitor) and the shell's look at /proc (shell/gtk/web_process_size.h, from the
// tick, every 2 s), against neither. A page like the widget's is ticked once a second by a script
// (as the program delivers its ticks), with acceleration off as in the program.
//   1. steady: CPU of the whole process tree (this process and its children: the web and network
//      processes) over the given seconds, as a share of one core, and for the shell's look the time
//      one look takes;
//   2. growth: the page then keeps 100 MB more every 200 ms (each block written, so resident); the
//      largest resident size of the web process seen (sampled every 100 ms) and how long after it
//      passed the bound the process ended. The page stops at 2500 MB, and the bench ends the
//      process itself 20 s after that, so that neither way can take the machine's memory.
// Run under Xvfb, each variant in turn for a few rounds, e.g.
//   for r in 1 2 3; do for v in none shell engine:30 engine:2; do
//     xvfb-run -a build/bench/web_memory_bench $v 60; done; done
// Usage: web_memory_bench <none | shell | engine:<poll interval s>> [steady seconds, default 60]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/gtk/web_process_size.h"

using namespace corvane::shell;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint64_t kBoundMb = 1024;
constexpr auto kLookEvery = std::chrono::seconds(2);

const char* kPage = R"(<!doctype html><html><body style="background:#11161c;color:#e6edf3;font:40px sans-serif">
<svg width="250" height="250" viewBox="0 0 250 250"><circle cx="125" cy="125" r="110" fill="none" stroke="#283442"
stroke-width="14"/><circle id="ring" cx="125" cy="125" r="110" fill="none" stroke="#3fb6a8" stroke-width="14"
stroke-dasharray="691.15" stroke-dashoffset="691.15"/></svg><div id="clock">00:00</div>
<script>
window.tick = (n) => {
  document.getElementById("clock").textContent = String(Math.floor(n / 60)).padStart(2, "0") + ":" + String(n % 60).padStart(2, "0");
  document.getElementById("ring").style.strokeDashoffset = String(691.15 * (1 - (n % 2700) / 2700));
};
window.grow = () => {
  const kept = [];
  const timer = setInterval(() => {
    if (kept.length >= 25) return clearInterval(timer);
    const block = new Uint8Array(100 * 1024 * 1024);
    block.fill(1);
    kept.push(block);
  }, 200);
};
</script></body></html>)";

struct Bench {
    std::string variant;
    int steady_secs = 60;
    WebKitWebView* view = nullptr;
    int ticks = 0;
    Clock::time_point started;
    Clock::time_point last_look;
    std::vector<double> look_us;
    pid_t known = 0;  // the web process the last look found
    uint64_t steady_start_ticks = 0;
    // Growth phase.
    bool growing = false;
    Clock::time_point grow_started;
    uint64_t peak_mb = 0;
    std::optional<Clock::time_point> passed_bound;
    std::optional<Clock::time_point> ended;
    std::string ended_how;
};

// utime + stime (clock ticks) of process `pid`, or 0 when it has gone.
uint64_t cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return utime + stime;
}

// This process and every process below it.
std::vector<pid_t> tree(pid_t root) {
    std::vector<pid_t> out{root};
    for (size_t i = 0; i < out.size(); ++i) {
        const std::string dir = "/proc/" + std::to_string(out[i]) + "/task";
        GDir* tasks = g_dir_open(dir.c_str(), 0, nullptr);
        if (!tasks) continue;
        while (const char* task = g_dir_read_name(tasks)) {
            std::ifstream children(dir + "/" + task + "/children");
            pid_t child;
            while (children >> child) out.push_back(child);
        }
        g_dir_close(tasks);
    }
    return out;
}

uint64_t tree_ticks() {
    uint64_t sum = 0;
    for (pid_t pid : tree(getpid())) sum += cpu_ticks(pid);
    return sum;
}

gboolean sample_growth(gpointer data) {
    auto& b = *static_cast<Bench*>(data);
    const auto now = Clock::now();
    if (const std::optional<WebProcessSize> size = find_web_process()) {
        const uint64_t mb = size->resident_bytes / (1024 * 1024);
        b.peak_mb = std::max(b.peak_mb, mb);
        if (mb > kBoundMb && !b.passed_bound) b.passed_bound = now;
        if (now - b.grow_started > std::chrono::seconds(35)) kill(size->pid, SIGKILL);  // neither way ended it
    }
    if (b.ended || now - b.grow_started > std::chrono::seconds(40)) {
        const double to_end = b.ended && b.passed_bound
                                  ? std::chrono::duration<double>(*b.ended - *b.passed_bound).count()
                                  : -1;
        std::printf("%s growth: largest resident size %llu MB; ended %s, %.1f s after passing %llu MB\n",
                    b.variant.c_str(), static_cast<unsigned long long>(b.peak_mb),
                    b.ended_how.empty() ? "by the bench" : b.ended_how.c_str(), to_end,
                    static_cast<unsigned long long>(kBoundMb));
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& b = *static_cast<Bench*>(data);
    b.ended = Clock::now();
    b.ended_how = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "by the engine (memory limit)"
                  : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? "by the shell's look"
                                                                    : "by a crash";
}

gboolean on_tick(gpointer data) {
    auto& b = *static_cast<Bench*>(data);
    ++b.ticks;
    const std::string script = "window.tick(" + std::to_string(b.ticks) + ");";
    webkit_web_view_evaluate_javascript(b.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    const auto now = Clock::now();
    if (b.variant == "shell" && now - b.last_look >= kLookEvery) {
        b.last_look = now;
        const auto before = Clock::now();
        const std::optional<WebProcessSize> size = find_web_process(b.known);
        b.known = size ? size->pid : 0;
        b.look_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
        if (size && size->resident_bytes > kBoundMb * 1024 * 1024 && !b.ended) webkit_web_view_terminate_web_process(b.view);
    }
    if (b.ticks == 10) b.steady_start_ticks = tree_ticks();  // after the page has settled
    if (b.ticks == 10 + b.steady_secs) {
        const double hz = double(sysconf(_SC_CLK_TCK));
        const double cpu = 100.0 * double(tree_ticks() - b.steady_start_ticks) / hz / b.steady_secs;
        std::sort(b.look_us.begin(), b.look_us.end());
        std::printf("%s steady: CPU of the tree %.3f %% of one core over %d s", b.variant.c_str(), cpu, b.steady_secs);
        if (!b.look_us.empty()) {
            std::printf("; one look at /proc %.0f us (median of %zu, longest %.0f us)", b.look_us[b.look_us.size() / 2],
                        b.look_us.size(), b.look_us.back());
        }
        std::printf("\n");
        std::fflush(stdout);
        b.growing = true;
        b.grow_started = Clock::now();
        webkit_web_view_evaluate_javascript(b.view, "window.grow();", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        g_timeout_add(100, sample_growth, &b);
    }
    return b.ended ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: web_memory_bench <none | shell | engine:<poll s>> [seconds]\n");
        return 2;
    }
    Bench b;
    b.variant = argv[1];
    if (argc > 2) b.steady_secs = std::max(5, std::atoi(argv[2]));
    const bool engine = b.variant.rfind("engine:", 0) == 0;
    if (!engine && b.variant != "none" && b.variant != "shell") {
        std::fprintf(stderr, "unknown variant '%s'\n", argv[1]);
        return 2;
    }
    // As the program sets it (engine_environment.cpp); the engine's bound works only without it.
    if (engine) {
        g_unsetenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR");
    } else {
        g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", TRUE);
    }
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    g_setenv("GDK_GL", "disable", TRUE);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    WebKitWebContext* context = nullptr;
    if (engine) {
        WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(settings, guint(kBoundMb));
        webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
        webkit_memory_pressure_settings_set_poll_interval(settings, std::atof(b.variant.c_str() + 7));
        context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
        webkit_memory_pressure_settings_free(settings);
    } else {
        context = webkit_web_context_new();
    }
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    b.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 460, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(b.view));
    g_signal_connect(b.view, "web-process-terminated", G_CALLBACK(on_terminated), &b);
    webkit_web_view_load_html(b.view, kPage, "about:blank");
    gtk_widget_show_all(window);
    b.started = Clock::now();
    b.last_look = b.started;
    g_timeout_add(1000, on_tick, &b);
    gtk_main();
    return 0;
}
