// On-demand footprint probe of the shell (not a test): one or two windows showing an SVG ring that
// a ticker thread advances once a second through the event channel, as the widget does. Run it
// with measure_footprint.sh, which reads the PSS of the whole process tree.
#include <brotli/encode.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "shell/shell.h"

using namespace corvane;
using namespace corvane::shell;

namespace {
std::vector<uint8_t> g_stream;
std::vector<AssetEntry> g_entries;
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: shell_footprint <ring.html> <windows: 1|2>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    g_stream.resize(BrotliEncoderMaxCompressedSize(page.size()) + 16);
    size_t size = g_stream.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, page.size(),
                          reinterpret_cast<const uint8_t*>(page.data()), &size, g_stream.data());
    g_stream.resize(size);
    g_entries.push_back(AssetEntry{"/index.html", g_stream});

    AppContext context;
    context.config.identifier = "com.corvane.footprint";
    WindowSettings main_window;
    main_window.label = "main";
    main_window.width = 460;
    main_window.height = 600;
    main_window.decorations = false;
    context.config.windows.push_back(main_window);
    context.assets = std::make_unique<AssetTable>(AssetTable{g_entries, {}, {}});
    CommandGrant grant;
    grant.windows = {"main", "alert"};
    context.permissions.allowed["plugin:event|listen"].push_back(grant);

    const int windows = std::atoi(argv[2]);
    ShellBuilder builder;
    builder.setup_hook = [windows](const AppHandle& app) -> Status {
        if (windows > 1) {
            WindowSpec alert;
            alert.label = "alert";
            alert.page = "index.html";
            alert.inner_size = {840, 680};
            if (auto built = app.build_window(alert); !built) return make_error(built.error().message);
        }
        std::thread([app] {
            for (int n = 1;; ++n) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                app.emit("tick", "{\"n\":" + std::to_string(n) + "}");
            }
        }).detach();
        return Ok{};
    };
    Result<App> app = build_shell(std::move(builder), std::move(context));
    if (!app) {
        std::cerr << app.error().message << "\n";
        return 2;
    }
    run_shell(std::move(app.value()), nullptr);
}
