// The window tasks against fake windows: which requests each task makes on which window, in which
// order, and what it logs. Window "main" is configured here with sizes of its own (not the
// program's 460 x 600), so the tasks show that they take them from the configuration.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/on_second_instance.h"
#include "app/prev_main_size.h"
#include "app/window_table.h"
#include "app/window_tasks.h"
#include "log_capture.h"
#include "support/fake_shell.h"

namespace corvane {
namespace {

using test::FakeBackend;
using Calls = std::vector<std::string>;

// Window "main" as this test configures it: 500 x 640, at least 410 x 470.
WindowSettings configured_main() {
    WindowSettings main;
    main.label = "main";
    main.width = 500;
    main.height = 640;
    main.min_width = 410;
    main.min_height = 470;
    return main;
}

// Each Fixture gives one test its own fake backend, app handle, saved-size holder and captured
// log. Every Fixture in one process uses the same log path, built from the process id, and the
// destructor removes that file, so two Fixtures must not be alive at once.
struct Fixture {
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    shell::AppHandle app = test::make_app(backend);
    PrevMainSize prev;
    std::filesystem::path log_path =
        std::filesystem::temp_directory_path() / ("corvane-wt-" + std::to_string(::getpid()) + ".log");
    test::LogCapture log{log_path};
    // The configured windows are replaced with "main" alone, so any task that reads sizes from the
    // configuration gets 500 x 640 with a minimum of 410 x 470.
    Fixture() { app.core()->config.windows = {configured_main()}; }
    ~Fixture() { std::filesystem::remove(log_path); }
};

// Both notice windows must equal one shape: fixed size, no frame, on top, focused and centred.
// Only the label, page, title and inner size differ between them.
TEST(WindowTable, NoticeWindowsAreFixedFramelessAndOnTop) {
    auto notice = [](const char* label, const char* page, const char* title, double w, double h) {
        shell::WindowSpec window_spec;
        window_spec.label = label;
        window_spec.page = page;
        window_spec.title = title;
        window_spec.inner_size = {w, h};
        window_spec.resizable = false;
        window_spec.decorations = false;
        window_spec.always_on_top = true;
        window_spec.focused = true;
        window_spec.centred = true;
        return window_spec;
    };
    EXPECT_EQ(break_window_spec(), notice("alert", "alert.html", "Corvane \u2014 break", 840, 680));
    EXPECT_EQ(unsupported_window_spec(),
              notice("unsupported", "unsupported.html", "Corvane \u2014 unsupported system", 560, 500));
}

// configured_main_sizes finds the window labelled "main" among the configured ones and returns its
// size and minimum size. It returns nullopt when no window has that label.
TEST(WindowTable, MainSizesComeFromTheConfiguration) {
    AppConfig config;
    EXPECT_EQ(configured_main_sizes(config), std::nullopt);
    WindowSettings other = configured_main();
    other.label = "other";
    // "main" is second in the list, so the lookup has to go by label and not by position.
    config.windows = {other, configured_main()};
    const auto sizes = configured_main_sizes(config);
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->size, (shell::LogicalSize{500, 640}));
    EXPECT_EQ(sizes->min_size, (shell::LogicalSize{410, 470}));
    // With min_width unset, the width of min_size falls back to 0 while the height stays 470.
    config.windows[1].min_width.reset();
    EXPECT_EQ(configured_main_sizes(config)->min_size, (shell::LogicalSize{0, 470}));
}

// Scheduling only posts tasks to the backend's queue. Running the queue runs both tasks but builds
// the window once and logs one creation line, and the window's recorded calls are a single show
// followed by set_focus.
TEST(EnsureWindow, TwoRequestsBuildOnceThenShowAndFocus) {
    Fixture f;
    schedule_break_window(f.app);
    schedule_break_window(f.app);
    EXPECT_EQ(f.backend->builds, 0) << "scheduling must only post";
    EXPECT_EQ(f.backend->run_queued(), 2u);
    EXPECT_EQ(f.backend->builds, 1);
    EXPECT_EQ(f.log.count("break window created"), 1u);
    EXPECT_EQ(f.backend->windows["alert"]->calls, (Calls{"show", "set_focus"}));
}

// With build_error set, every build fails. Each ensure call acts at once, without the queue, and
// logs its own window name followed by the shell's text. No window is left behind.
TEST(EnsureWindow, FailedBuildIsLoggedWithTheShellsText) {
    Fixture f;
    f.backend->build_error = "no web view";
    ensure_break_window(f.app);
    ensure_unsupported_window(f.app);
    EXPECT_EQ(f.log.count("FAILED to create break window: no web view"), 1u);
    EXPECT_EQ(f.log.count("FAILED to create unsupported-system window: no web view"), 1u);
    EXPECT_TRUE(f.backend->windows.empty());
}

// Each step is one apply_widget_view call on "main". Entering turns resizing off, sets the 300 x
// 384 minimum and size, and first unmaximises a maximised window. Leaving restores a size, then
// the configured minimum, then re-maximises if the window was maximised on entry, then hides,
// shows and focuses.
TEST(WidgetView, EnterAndLeaveSequences) {
    struct Step {
        bool enabled;
        bool size_fails;
        shell::PhysicalSize size;
        Calls expected;
        bool maximized = false;  // while maximised, the normal size is 690x900
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Calls enter = {"set_resizable false", "set_min_size L300x384", "set_size L300x384"};
    // The size to restore is written "P..." when a physical size was saved on entry, or "L500x640"
    // (the configured size) when nothing was saved.
    auto leave = [](const std::string& size) {
        return Calls{"set_resizable true", "set_size " + size, "set_min_size L410x470", "hide", "show", "set_focus"};
    };
    Calls enter_maximized = enter;
    enter_maximized.insert(enter_maximized.begin(), "set_maximized false");
    // The only difference from leave is set_maximized true, placed after the minimum size is
    // restored and before the hide.
    auto leave_maximized = [](const std::string& size) {
        return Calls{"set_resizable true",     "set_size " + size, "set_min_size L410x470",
                     "set_maximized true", "hide",              "show",
                     "set_focus"};
    };
    // "leave twice" shows that a leave uses up the saved pair, because the second leave falls back
    // to L500x640. A failed size query keeps an older pair. For a maximised window the saved size
    // is its normal size, 690 x 900, not its current 1280 x 800.
    const std::vector<Case> cases = {
        {"enter then leave restores the physical size", {{true, false, {920, 1200}, enter}, {false, false, {}, leave("P920x1200")}}},
        {"leave with nothing saved", {{false, false, {}, leave("L500x640")}}},
        {"leave twice", {{true, false, {920, 1200}, enter}, {false, false, {}, leave("P920x1200")}, {false, false, {}, leave("L500x640")}}},
        {"second entry saves the widget size", {{true, false, {920, 1200}, enter}, {true, false, {600, 768}, enter}, {false, false, {}, leave("P600x768")}}},
        {"unreadable size keeps an older pair", {{true, false, {920, 1200}, enter}, {true, true, {}, enter}, {false, false, {}, leave("P920x1200")}}},
        {"unreadable size with nothing saved", {{true, true, {}, enter}, {false, false, {}, leave("L500x640")}}},
        {"maximised: back maximised over the size it had before",
         {{true, false, {1280, 800}, enter_maximized, true}, {false, false, {}, leave_maximized("P690x900")}}},
        {"maximised with its normal size unknown: the configured size under it",
         {{true, true, {}, enter_maximized, true}, {false, false, {}, leave_maximized("L500x640")}}},
        {"maximised with an older pair kept",
         {{true, false, {920, 1200}, enter}, {true, true, {}, enter_maximized, true},
          {false, false, {}, leave_maximized("P920x1200")}}},
        {"maximised once, then entered normal: back normal",
         {{true, false, {1280, 800}, enter_maximized, true}, {false, false, {}, leave_maximized("P690x900")},
          {true, false, {690, 900}, enter}, {false, false, {}, leave("P690x900")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto main = f.backend->add_window("main");
        for (const Step& s : c.steps) {
            // The calls are cleared so each step compares only its own requests. The saved pair
            // carries over from step to step in f.prev.
            main->calls.clear();
            main->size_query_fails = s.size_fails;
            main->size = s.size;
            main->maximized = s.maximized;
            main->normal = {690, 900};
            apply_widget_view(f.app, f.prev, s.enabled);
            EXPECT_EQ(main->calls, s.expected);
        }
    }
}

// Without a "main" window these tasks touch no other window, log nothing and leave the saved pair
// empty, even after entering widget view.
TEST(WidgetView, MissingMainDoesNothing) {
    Fixture f;
    auto other = f.backend->add_window("alert");
    apply_widget_view(f.app, f.prev, true);
    apply_widget_view(f.app, f.prev, false);
    apply_always_on_top(f.app, true);
    EXPECT_TRUE(other->calls.empty());
    EXPECT_TRUE(f.log.messages().empty());
    EXPECT_FALSE(f.prev.lock().value()->has_value());
}

TEST(AlwaysOnTop, SetsTheFlagOfMain) {
    Fixture f;
    auto main = f.backend->add_window("main");
    apply_always_on_top(f.app, true);
    apply_always_on_top(f.app, false);
    EXPECT_EQ(main->calls, (Calls{"set_always_on_top true", "set_always_on_top false"}));
}

// This test runs on a bare FakeWindow with no app. Only CloseRequested gets prevent_close and a
// hide. The second CloseRequested hides again, so the behaviour is not once-only.
TEST(HideMainOnClose, VetoesCloseAndHidesIgnoringOtherEvents) {
    test::FakeWindow main("main");
    for (auto kind : {shell::WindowEventKind::Resized, shell::WindowEventKind::Focused,
                      shell::WindowEventKind::Destroyed, shell::WindowEventKind::CloseRequested,
                      shell::WindowEventKind::CloseRequested}) {
        shell::WindowEvent event{kind};
        hide_main_on_close(main, event);
        EXPECT_EQ(event.prevent_close, kind == shell::WindowEventKind::CloseRequested);
    }
    EXPECT_EQ(main.calls, (Calls{"hide", "hide"}));
}

// The braces end the first Fixture, and with it its log file, before the second one opens at the
// same path.
TEST(SecondInstance, BringsMainBackOrSaysItIsMissing) {
    {
        Fixture f;
        auto main = f.backend->add_window("main");
        on_second_instance(f.app, {"/usr/bin/corvane", "--autostarted"}, "/tmp");
        EXPECT_EQ(main->calls, (Calls{"unminimize", "show", "set_focus"}));
        EXPECT_EQ(f.log.messages(),
                  (Calls{"reopen: single-instance relaunch \u2014 showing the main window (show_main)"}));
    }
    {
        Fixture f;
        // Without "main", the relaunch line is still logged, followed by a line saying no window
        // was found.
        on_second_instance(f.app, {}, "");
        EXPECT_EQ(f.log.messages(), (Calls{"reopen: single-instance relaunch \u2014 showing the main window (show_main)",
                                           "reopen: no 'main' window found to show"}));
    }
}

}  // namespace
}  // namespace corvane
