// Windows of the shell as the program sees them: a description to build one from, the requests it can make
// on one, and the events it receives. No toolkit type appears here; the backend (shell/gtk) supplies
// the implementation. Every request is main-thread only and returns false when it failed or the
// window is gone; the program ignores those results except where noted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app_context/app_context.h"
#include "util/result.h"

namespace corvane::shell {

struct LogicalSize {
    double width = 0;
    double height = 0;

    bool operator==(const LogicalSize&) const = default;
};

struct PhysicalSize {
    uint32_t width = 0;
    uint32_t height = 0;

    bool operator==(const PhysicalSize&) const = default;
};

using WindowSize = std::variant<LogicalSize, PhysicalSize>;

// What a new window looks like. Unnamed attributes keep the shell's defaults.
struct WindowSpec {
    std::string label;
    std::string page;   // a path of the asset table, e.g. "alert.html"
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_size;
    bool resizable = true;
    bool decorations = true;
    bool always_on_top = false;
    bool focused = true;
    bool centred = false;
    bool visible = true;
    std::optional<Rgba> background;  // painted before the page's first paint
    const Icon* icon = nullptr;      // default: the context's default icon

    bool operator==(const WindowSpec&) const = default;
};

// Directions of a resize drag, spelled as the pages send them.
enum class ResizeDirection { North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest };

// "North" … "SouthWest" -> direction; nothing for any other text.
std::optional<ResizeDirection> parse_resize_direction(std::string_view text);

enum class WindowEventKind { CloseRequested, Destroyed, Resized, Moved, Focused, Unfocused, ScaleChanged };

struct WindowEvent {
    WindowEventKind kind;
    // For CloseRequested: set to true by a handler to keep the window open.
    bool prevent_close = false;
};

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual bool alive() const = 0;

    virtual bool show() = 0;
    virtual bool hide() = 0;
    virtual bool set_focus() = 0;
    virtual bool unminimize() = 0;
    virtual bool minimize() = 0;
    virtual bool close() = 0;  // asks to close: handlers see CloseRequested and may keep it
    virtual bool set_resizable(bool resizable) = 0;
    virtual bool set_size(const WindowSize& size) = 0;
    virtual bool set_min_size(const LogicalSize& size) = 0;
    virtual bool set_always_on_top(bool on_top) = 0;
    virtual bool start_move_drag() = 0;
    virtual bool start_resize_drag(ResizeDirection direction) = 0;
    virtual bool toggle_maximize() = 0;
    // Maximises the window or gives it back its normal size. Refused while it is not resizable.
    // Asked before the window is shown again, it takes effect as it shows.
    virtual bool set_maximized(bool maximized) = 0;
    // The window's page says that its start has run to its end. From then on, for the window's
    // life, a page loaded again after its web process ended is told that it is a recovered one, and
    // its start leaves alone what the program already holds; before, it starts in full.
    virtual bool mark_page_started() = 0;

    virtual Result<PhysicalSize> inner_size() const = 0;
    // The inner size the window has when it is not maximised: its inner size while it is not, and
    // the size it had just before while it is. A failure when that size is not known.
    virtual Result<PhysicalSize> normal_size() const = 0;
    virtual double scale_factor() const = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_always_on_top() const = 0;
    virtual bool is_maximized() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_focused() const = 0;
    virtual bool is_resizable() const = 0;
    virtual bool is_decorated() const = 0;
    virtual std::string title() const = 0;

    // Adds a handler of this window's events; handlers run on the main thread in the order added.
    virtual void on_event(std::function<void(WindowEvent&)> handler) = 0;
};

}  // namespace corvane::shell
