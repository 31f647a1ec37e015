// A test-only program on the real shell: fixture pages (compressed into an asset table at start)
// in three windows run a scripted sequence against the command channel, events, window requests,
// the permission test and the rules on what a window may load; the native side answers with test
// commands that read the real X windows (xdotool, xwininfo, xprop, wmctrl) and the web view's real
// context menu. Prints one line per check and exits with status 0 when every check passed.
#include <brotli/encode.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/shell.h"

using namespace corvane;
using namespace corvane::shell;
using nlohmann::json;

namespace {

std::vector<std::vector<uint8_t>> g_streams;
std::vector<std::string> g_paths;
std::vector<AssetEntry> g_entries;

std::vector<uint8_t> compress(const std::string& text) {
    std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               reinterpret_cast<const uint8_t*>(text.data()), &size, out.data())) {
        std::cerr << "fixture: compression failed\n";
        std::exit(2);
    }
    out.resize(size);
    return out;
}

AssetTable fixture_assets(const std::filesystem::path& folder) {
    for (const char* name : {"index.html", "main.js", "client.js", "second.html", "nav.html", "framed.html"}) {
        std::ifstream in(folder / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) {
            std::cerr << "fixture: cannot read " << (folder / name) << "\n";
            std::exit(2);
        }
        g_paths.push_back(std::string("/") + name);
        g_streams.push_back(compress(text.str()));
    }
    for (size_t i = 0; i < g_paths.size(); ++i) g_entries.push_back(AssetEntry{g_paths[i], g_streams[i]});
    return AssetTable{g_entries, {}, {}};
}

void grant(PermissionTable& table, const std::string& key, std::vector<std::string> windows) {
    CommandGrant g;
    g.windows = std::move(windows);
    table.allowed[key].push_back(g);
}

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

std::string window_id(const std::string& title) {
    std::istringstream lines(run("xdotool search --name '^" + title + "$' 2>/dev/null"));
    std::string id;
    std::getline(lines, id);
    return id;
}

long field(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::atol(text.c_str() + at + label.size());
}

// What the X server says of the window titled `title`.
json x_info(const std::string& title) {
    const std::string id = window_id(title);
    if (id.empty()) return json{{"found", false}};
    const std::string info = run("xwininfo -id " + id + " 2>/dev/null");
    if (info.find("Map State") == std::string::npos) return json{{"found", false}};
    const std::string hints = run("xwininfo -size -id " + id + " 2>/dev/null");
    const std::string state = run("xprop -id " + id + " _NET_WM_STATE 2>/dev/null");
    json result{{"found", true},
                {"mapped", info.find("Map State: IsViewable") != std::string::npos},
                {"width", field(info, "Width: ")},
                {"height", field(info, "Height: ")},
                {"min_width", 0},
                {"min_height", 0},
                {"max_width", 0},
                {"x", field(info, "Absolute upper-left X: ")},
                {"y", field(info, "Absolute upper-left Y: ")},
                {"above", state.find("_NET_WM_STATE_ABOVE") != std::string::npos},
                {"hidden", state.find("_NET_WM_STATE_HIDDEN") != std::string::npos},
                {"maximized", state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos}};
    if (const size_t at = hints.find("Program supplied minimum size: "); at != std::string::npos) {
        long w = 0, h = 0;
        std::sscanf(hints.c_str() + at + 31, "%ld by %ld", &w, &h);
        result["min_width"] = w;
        result["min_height"] = h;
    }
    if (const size_t at = hints.find("Program supplied maximum size: "); at != std::string::npos) {
        long w = 0, h = 0;
        std::sscanf(hints.c_str() + at + 31, "%ld by %ld", &w, &h);
        result["max_width"] = w;
    }
    return result;
}

// The labels of the items of the context menu on screen, if one is shown (GTK shows a web view's
// menu as a GtkMenu in a popup window of the process).
std::optional<std::vector<std::string>> shown_menu_items() {
    std::optional<std::vector<std::string>> items;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* node = toplevels; node != nullptr; node = node->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(node->data));
        if (!GTK_IS_MENU(child) || !gtk_widget_get_visible(GTK_WIDGET(node->data))) continue;
        items.emplace();
        GList* children = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* item = children; item != nullptr; item = item->next) {
            if (!GTK_IS_MENU_ITEM(item->data) || GTK_IS_SEPARATOR_MENU_ITEM(item->data)) continue;
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
            items->push_back(label ? label : "");
        }
        g_list_free(children);
        gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
    }
    g_list_free(toplevels);
    return items;
}

struct Fixture {
    int port = 0;
    std::map<std::string, json> reports;
    std::map<std::string, int> close_requests;
    std::map<std::string, int> loads;
    std::atomic<int> hits{0};
};
Fixture g_fixture;

const json& object_args(const PageCommand& command) {
    static const json empty = json::object();
    const json* args = std::get_if<json>(&command.args);
    return args && args->is_object() ? *args : empty;
}

bool handle(PageCommand& command) {
    const std::string& name = command.name;
    const json& args = object_args(command);
    auto ok = [&](const json& value) { command.reply.resolve_json(value.dump()); };
    if (name == "echo") {
        ok(std::get<json>(command.args));
    } else if (name == "fail") {
        command.reply.reject("boom");
    } else if (name == "bytes_sum") {
        const RawBytes* bytes = std::get_if<RawBytes>(&command.args);
        if (!bytes) return command.reply.reject("expected bytes"), true;
        unsigned sum = 0;
        for (uint8_t b : *bytes) sum += b;
        ok(json{{"len", bytes->size()}, {"sum", sum}});
    } else if (name == "record_hit") {
        ++g_fixture.hits;
        ok(nullptr);
    } else if (name == "hits") {
        ok(g_fixture.hits.load());
    } else if (name == "report") {
        g_fixture.reports[args.value("key", "")] = args.value("value", json());
        ok(nullptr);
    } else if (name == "get_report") {
        const auto it = g_fixture.reports.find(args.value("key", ""));
        ok(it == g_fixture.reports.end() ? json() : it->second);
    } else if (name == "log") {
        std::cout << "log: " << args.value("message", "") << std::endl;
        ok(nullptr);
    } else if (name == "config") {
        ok(json{{"port", g_fixture.port}});
    } else if (name == "native_emit") {
        // From another thread, as the ticker does; "text" is sent as the very payload text.
        AppHandle app = command.app;
        std::string event = args.value("event", "");
        const std::string payload =
            args.contains("text") ? args.value("text", "") : args.value("payload", json()).dump();
        bool emitted = false;
        std::thread([app, event, payload, &emitted] { emitted = app.emit(event, payload); }).join();
        ok(emitted);
    } else if (name == "loaded") {
        // A page counts its loads: a window whose page was replaced or reloaded counts twice.
        ok(++g_fixture.loads[args.value("page", "")]);
    } else if (name == "loads") {
        ok(g_fixture.loads[args.value("page", "")]);
    } else if (name == "xkey") {
        // Real key presses through the X server into the window titled `title`.
        const std::string id = window_id(args.value("title", ""));
        if (!id.empty()) {
            run("timeout 30 xdotool windowactivate --sync " + id + " 2>/dev/null; timeout 30 xdotool windowfocus --sync " + id);
            for (const auto& key : args.value("keys", json::array())) {
                if (key.is_string()) run("timeout 30 xdotool key --clearmodifiers " + key.get<std::string>());
            }
        }
        ok(!id.empty());
    } else if (name == "right_click") {
        // A real right click at (x, y) of the window titled `title`; the menu shows once the loop runs.
        const std::string id = window_id(args.value("title", ""));
        run("xdotool mousemove --window " + id + " " + std::to_string(args.value("x", 0)) + " " +
            std::to_string(args.value("y", 0)) + " click 3");
        ok(!id.empty());
    } else if (name == "menu_items") {
        const auto items = shown_menu_items();
        ok(items ? json(*items) : json());
    } else if (name == "xinfo") {
        ok(x_info(args.value("title", "")));
    } else if (name == "wm_close") {
        const std::string id = window_id(args.value("title", ""));
        run("wmctrl -i -c " + id);
        ok(!id.empty());
    } else if (name == "xmouse") {
        // Real pointer input through the X server (xdotool), for drags.
        const std::string op = args.value("op", "");
        const std::string x = std::to_string(args.value("x", 0)), y = std::to_string(args.value("y", 0));
        if (op == "down") run("xdotool mousemove " + x + " " + y + " mousedown 1");
        else if (op == "move") run("xdotool mousemove " + x + " " + y);
        else if (op == "up") run("xdotool mouseup 1");
        ok(nullptr);
    } else if (name == "build_alert") {
        // A window built the way the break window is: fixed size, no frame, on top, centred.
        WindowSpec window_spec;
        window_spec.label = "alert";
        window_spec.page = "second.html";
        window_spec.title = "fixture-alert";
        window_spec.inner_size = {560, 500};
        window_spec.resizable = false;
        window_spec.decorations = false;
        window_spec.always_on_top = true;
        window_spec.focused = true;
        window_spec.centred = true;
        const auto built = command.app.build_window(window_spec);
        if (!built) return command.reply.reject(built.error().message), true;
        ok(nullptr);
    } else if (name == "close_requests") {
        ok(g_fixture.close_requests[args.value("label", "")]);
    } else if (name == "window_exists") {
        ok(command.app.window_exists(args.value("label", "")));
    } else if (name == "win") {
        const auto window = command.app.get_window(args.value("label", ""));
        if (!window) return command.reply.reject("no window"), true;
        const std::string op = args.value("op", "");
        const double w = args.value("width", 0.0), h = args.value("height", 0.0);
        bool done = false;
        if (op == "set_size") done = window->set_size(LogicalSize{w, h});
        else if (op == "set_size_physical") done = window->set_size(PhysicalSize{uint32_t(w), uint32_t(h)});
        else if (op == "set_min_size") done = window->set_min_size(LogicalSize{w, h});
        else if (op == "set_resizable") done = window->set_resizable(args.value("on", true));
        else if (op == "set_always_on_top") done = window->set_always_on_top(args.value("on", false));
        else if (op == "show") done = window->show();
        else if (op == "unminimize") done = window->unminimize() && window->set_focus();
        ok(done);
    } else if (name == "done") {
        int failures = 0;
        for (const json& r : args.value("results", json::array())) {
            const bool passed = r.value("ok", false);
            if (!passed) ++failures;
            std::cout << (passed ? "PASS " : "FAIL ") << r.value("name", "?");
            if (!passed) std::cout << " -- " << r.value("detail", "");
            std::cout << "\n";
        }
        std::cout << "checks: " << args.value("results", json::array()).size() << ", failures: " << failures
                  << std::endl;
        ok(nullptr);
        command.app.request_exit(failures == 0 ? 0 : 1);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: shell_fixture_app <fixture folder> <loopback port>\n";
        return 2;
    }
    g_fixture.port = std::atoi(argv[2]);

    AppContext context;
    context.config.product_name = "Fixture";
    context.config.identifier = "com.corvane.shellfixture";
    context.config.version = "0.0.1";
    WindowSettings main_window;
    main_window.label = "main";
    main_window.title = "fixture-main";
    main_window.url = "index.html";
    main_window.width = 460;
    main_window.height = 600;
    main_window.decorations = false;
    main_window.background_color = Rgba{0x0f, 0x14, 0x19, 0xff};
    context.config.windows.push_back(main_window);
    context.assets = std::make_unique<AssetTable>(fixture_assets(argv[1]));
    for (const char* cmd : {"listen", "unlisten", "emit", "emit_to"}) {
        grant(context.permissions, std::string("plugin:event|") + cmd, {"main", "second", "nav"});
    }
    for (const char* cmd : {"hide", "close", "is_visible", "is_always_on_top", "inner_size", "title",
                            "is_decorated", "start_resize_dragging", "minimize", "internal_toggle_maximize",
                            "start_dragging", "get_all_windows"}) {
        grant(context.permissions, std::string("plugin:window|") + cmd, {"main", "nav"});
    }
    grant(context.permissions, "plugin:menu|new", {"main"});

    // A second quit that comes while the first is ending the loop: the run asks to quit at once and
    // quits again, the way the quit command does, from the exit request.
    const bool quit_during_exit = std::getenv("FIXTURE_QUIT_DURING_EXIT") != nullptr;
    // An exit asked while a modal loop (a dialog waiting for its answer) runs inside the main loop.
    const bool quit_in_modal = std::getenv("FIXTURE_QUIT_IN_MODAL") != nullptr;
    // The web engine aborting (a fatal GLib message): "main", on the main thread from the loop, through
    // g_log as WebKitGTK logs; "thread", on another thread while the loop runs, as a structured message
    // with a domain; "in-exit", on the main thread inside the program's exit work, while that work
    // holds a lock of its own.
    const char* engine_abort_case = std::getenv("FIXTURE_ENGINE_ABORT");
    const std::string engine_abort = engine_abort_case != nullptr ? engine_abort_case : "";

    ShellBuilder builder;
    // A plug-in of the test's own: when its three stages run, and what exists at each.
    Plugin probe;
    probe.name = "probe";
    probe.setup = [](const AppHandle& app, const AppContext&) -> Status {
        app.state().manage(std::make_shared<int>(7));  // the registry works before the toolkit
        g_fixture.reports["plugin_setup"] = json{{"toolkit_started", gdk_display_get_default() != nullptr}};
        return Ok{};
    };
    probe.ready = [](const AppHandle& app) {
        g_fixture.reports["plugin_ready"] =
            json{{"main_exists", app.window_exists("main")}, {"registry", *app.state().get<int>()}};
    };
    probe.on_exit = [](const AppHandle&) { std::cout << "plug-in exit work" << std::endl; };
    builder.plugin(probe);
    builder.command_handler = handle;
    builder.setup_hook = [quit_during_exit, quit_in_modal, engine_abort](const AppHandle& app) -> Status {
        if (engine_abort == "main") {
            g_idle_add([](gpointer) -> gboolean {
                g_log("Fixture", G_LOG_LEVEL_WARNING, "a warning that ends nothing");
                g_log_structured("Fixture", G_LOG_LEVEL_CRITICAL, "MESSAGE", "a critical message that ends nothing");
                g_log(nullptr, G_LOG_LEVEL_ERROR, "the engine gave up \x1b[2J on the main thread");
                return G_SOURCE_REMOVE;
            }, nullptr);
            return Ok{};
        }
        if (engine_abort == "thread") {
            g_idle_add([](gpointer) -> gboolean {  // once set-up is over
                std::thread([] {
                    g_log_structured("FixtureEngine", G_LOG_LEVEL_ERROR, "MESSAGE", "the engine gave up \x1b[2J on its thread");
                }).detach();
                return G_SOURCE_REMOVE;
            }, nullptr);
            return Ok{};
        }
        if (engine_abort == "in-exit") {
            (void)app.request_exit(0);
            return Ok{};
        }
        if (quit_during_exit) {
            (void)app.request_exit(0);
            return Ok{};
        }
        if (quit_in_modal) {
            g_idle_add([](gpointer data) -> gboolean {
                (void)static_cast<AppHandle*>(data)->request_exit(0);
                GMainLoop* modal = g_main_loop_new(nullptr, FALSE);
                g_main_loop_run(modal);  // never quit, as a dialog that nobody answers
                std::cout << "FAIL the modal loop returned" << std::endl;
                return G_SOURCE_REMOVE;
            }, new AppHandle(app));
            return Ok{};
        }
        // The main-thread task channel: at once on the main thread, in order from another one.
        auto order = std::make_shared<std::vector<std::string>>();
        const bool ran = app.run_on_main([order] { order->push_back("immediate"); });
        if (!ran || order->size() != 1) return make_error("run_on_main did not run at once on the main thread");
        std::thread([app, order] {
            for (const char* n : {"1", "2", "3"}) app.run_on_main([order, n] { order->push_back(n); });
            app.run_on_main([order] {
                std::string joined;
                for (const auto& s : *order) joined += (joined.empty() ? "" : ",") + s;
                g_fixture.reports["tasks"] = joined;
            });
        }).detach();

        app.get_window("main")->on_event([](WindowEvent& event) {
            if (event.kind == WindowEventKind::CloseRequested) {
                ++g_fixture.close_requests["main"];
                event.prevent_close = true;
            }
        });
        WindowSpec second;
        second.label = "second";
        second.page = "second.html";
        second.title = "fixture-second";
        second.inner_size = {360, 280};
        auto built = app.build_window(second);
        if (!built) return make_error(built.error().message);
        WindowSpec nav = second;
        nav.label = "nav";
        nav.page = "nav.html";
        nav.title = "fixture-nav";
        built = app.build_window(nav);
        if (!built) return make_error(built.error().message);
        if (app.build_window(nav)) return make_error("a second window with the same label was built");
        return Ok{};
    };

    // Bound the whole run even if a page never reports.
    g_timeout_add_seconds(240, [](gpointer) -> gboolean {
        std::cout << "FAIL fixture timed out" << std::endl;
        std::_Exit(3);
    }, nullptr);

    Result<App> app = build_shell(std::move(builder), std::move(context));
    if (!app) {
        std::cerr << "fixture: " << app.error().message << "\n";
        return 2;
    }
    run_shell(std::move(app.value()), [quit_during_exit, quit_in_modal, engine_abort](const AppHandle& handle,
                                                                                     const RunEvent& event) {
        if (!engine_abort.empty()) {
            if (event.kind != RunEventKind::Exit) return;
            // The lock of the program's save, as the phase cursor's: a second run of this work on
            // the same thread would wait for itself here.
            static std::mutex save_lock;
            std::lock_guard<std::mutex> saving(save_lock);
            std::cout << "exit event with code " << event.exit_code << " on "
                      << (handle.is_main_thread() ? "the main thread" : "another thread") << std::endl;
            if (engine_abort == "in-exit") g_log(nullptr, G_LOG_LEVEL_ERROR, "the engine gave up \x1b[2J during the save");
            return;
        }
        if (quit_in_modal) {
            if (event.kind == RunEventKind::Exit) std::cout << "exit event with code " << event.exit_code << std::endl;
            return;
        }
        if (quit_during_exit) {
            if (event.kind == RunEventKind::ExitRequested) handle.exit_now(event.exit_code);
            if (event.kind == RunEventKind::Exit) std::cout << "exit event with code " << event.exit_code << std::endl;
            return;
        }
        if (event.kind == RunEventKind::Exit) {
            const bool discarded = !handle.run_on_main([] { std::cout << "FAIL task ran after the loop\n"; });
            std::cout << (discarded ? "PASS" : "FAIL") << " tasks after the loop are discarded\n";
            std::cout << (handle.request_exit(0) ? "FAIL" : "PASS") << " no exit request after the loop\n";
            std::cout << "exit event with code " << event.exit_code << std::endl;
            // As the quit command does once the loop has gone: the shell's pre-exit clean-up runs
            // here, once (the shell's own run after this event is never reached), then the process ends.
            handle.exit_now(event.exit_code);
        }
    });
}
