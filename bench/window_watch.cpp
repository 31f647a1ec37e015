// Start-up timing helper of bench/footprint.sh: waits for a viewable top-level window with an exact
// title on the X display, then reads the window's pixels (XGetImage) every few milliseconds and
// reports when they change. Times are milliseconds after a CLOCK_REALTIME reference that the caller
// takes just before it starts the program (`date +%s%N`).
//
// Usage: window_watch <title> <t0 in ns since the epoch> <timeout in s> [changes [x,y,w,h]]
// Output, one line each:
//   mapped <ms>                      the first reading that found the window viewable
//   change <ms> <span ms> <capture>  a capture whose pixels differ from the capture before it (the
//                                    first <changes> of them, default 3); the change happened within
//                                    the <span ms> before <ms> (since the start of the previous
//                                    capture); <capture> is the mean ms of one capture so far
// With a region x,y,w,h (window coordinates), also:
//   content <ms> <span ms> <capture> the first capture in which the region holds more than one
//                                    colour (something is drawn there)
//   tick <ms> <span ms> <capture>    the first capture after that in which the region's pixels change
// Exit status 0 when the window was found and everything asked for was seen, 1 otherwise.
// With WINDOW_WATCH_SAVE=<folder>, the first capture and each changed one are also written there
// as binary PPM images (capture-<ms>.ppm), to see what each change was.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleep_ms(int ms) {
    timespec ts{0, static_cast<long>(ms) * 1000000};
    nanosleep(&ts, nullptr);
}

// A window can vanish between two requests; its errors are expected and ignored.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// The window's title: _NET_WM_NAME (UTF-8) when set, else WM_NAME.
std::string title_of(Display* dpy, Window w) {
    static const Atom net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && type == utf8) {
        title.assign(reinterpret_cast<const char*>(data), count);
    } else {
        char* name = nullptr;
        if (XFetchName(dpy, w, &name) != 0 && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    if (data != nullptr) XFree(data);
    return title;
}

// A viewable window titled `title` among the root's children and their children (Xvfb runs no
// window manager, but a reparenting one would put the client window one level down); 0 if none.
Window find_viewable(Display* dpy, Window parent, const std::string& title, int depth) {
    Window root_ret = 0, parent_ret = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, parent, &root_ret, &parent_ret, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attrs{};
        if (XGetWindowAttributes(dpy, children[i], &attrs) == 0 || attrs.map_state != IsViewable) {
            continue;
        }
        if (title_of(dpy, children[i]) == title) {
            found = children[i];
        } else if (depth > 0) {
            found = find_viewable(dpy, children[i], title, depth - 1);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Writes a 24- or 32-bit ZPixmap image as a binary PPM file; a failure only loses that file.
void save_ppm(XImage* image, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P6\n%d %d\n255\n", image->width, image->height);
    std::vector<unsigned char> row(static_cast<size_t>(image->width) * 3);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            row[static_cast<size_t>(x) * 3] = static_cast<unsigned char>((pixel >> 16) & 0xff);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>((pixel >> 8) & 0xff);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>(pixel & 0xff);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// One reading of the window: the hash of all its pixels, and for the region (when given and
// inside the window) the hash of its pixels and whether it holds more than one colour.
struct Capture {
    uint64_t hash = 0;
    uint64_t region_hash = 0;
    bool region_drawn = false;
};

uint64_t fnv(uint64_t h, const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

// Reads the window; false when it cannot be read (unmapped, gone). When `save_as` is not empty
// and the whole-window hash differs from `previous`, the capture is saved under that name.
bool capture(Display* dpy, Window w, const Rect& region, uint64_t previous, const std::string& save_as,
             Capture& out) {
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(dpy, w, &attrs) == 0 || attrs.map_state != IsViewable) return false;
    XImage* image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(attrs.width),
                              static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
    out.hash = fnv(1469598103934665603ULL, reinterpret_cast<const unsigned char*>(image->data), bytes);
    out.region_hash = 0;
    out.region_drawn = false;
    if (region.w > 0 && region.x + region.w <= image->width && region.y + region.h <= image->height) {
        uint64_t h = 1469598103934665603ULL;
        const unsigned long first = XGetPixel(image, region.x, region.y);
        for (int y = region.y; y < region.y + region.h; ++y) {
            for (int x = region.x; x < region.x + region.w; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                if (pixel != first) out.region_drawn = true;
                h = fnv(h, reinterpret_cast<const unsigned char*>(&pixel), sizeof pixel);
            }
        }
        out.region_hash = h;
    }
    if (!save_as.empty() && out.hash != previous) save_ppm(image, save_as);
    XDestroyImage(image);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <title> <t0 ns> <timeout s> [changes [x,y,w,h]]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const int64_t t0 = std::strtoll(argv[2], nullptr, 10);
    const int64_t deadline = now_ns() + std::strtoll(argv[3], nullptr, 10) * 1000000000LL;
    const int wanted = argc > 4 ? std::atoi(argv[4]) : 3;
    Rect region;
    if (argc > 5 && std::sscanf(argv[5], "%d,%d,%d,%d", &region.x, &region.y, &region.w, &region.h) != 4) {
        std::fprintf(stderr, "window_watch: region must be x,y,w,h\n");
        return 2;
    }
    auto ms_since_t0 = [t0](int64_t t) { return (t - t0) / 1000000; };

    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "window_watch: cannot open display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(dpy);

    Window win = 0;
    while (win == 0 && now_ns() < deadline) {
        win = find_viewable(dpy, root, title, 1);
        if (win == 0) sleep_ms(5);
    }
    if (win == 0) return 1;
    std::printf("mapped %lld\n", static_cast<long long>(ms_since_t0(now_ns())));
    std::fflush(stdout);

    const char* save_dir = std::getenv("WINDOW_WATCH_SAVE");
    int changes = 0;
    int captures = 0;
    int64_t capture_ns = 0;
    bool have_previous = false;
    Capture previous;
    int64_t previous_start = 0;
    bool content_seen = false;  // the region has shown drawn content
    bool tick_seen = region.w == 0;
    while ((changes < wanted || !tick_seen) && now_ns() < deadline) {
        const int64_t start = now_ns();
        const std::string save_as =
            save_dir != nullptr ? std::string(save_dir) + "/capture-" + std::to_string(ms_since_t0(start)) + ".ppm"
                                : std::string();
        Capture now;
        if (!capture(dpy, win, region, have_previous ? previous.hash : ~uint64_t{0}, save_as, now)) {
            sleep_ms(5);
            continue;
        }
        const int64_t end = now_ns();
        ++captures;
        capture_ns += end - start;
        const double mean_ms = static_cast<double>(capture_ns) / captures / 1e6;
        const long long span_ms = (end - previous_start) / 1000000;
        if (have_previous && now.hash != previous.hash && changes < wanted) {
            ++changes;
            std::printf("change %lld %lld %.1f\n", static_cast<long long>(ms_since_t0(end)), span_ms, mean_ms);
        }
        if (!tick_seen) {
            if (!content_seen && now.region_drawn) {
                content_seen = true;
                std::printf("content %lld %lld %.1f\n", static_cast<long long>(ms_since_t0(end)), span_ms,
                            mean_ms);
            } else if (content_seen && now.region_hash != previous.region_hash) {
                tick_seen = true;
                std::printf("tick %lld %lld %.1f\n", static_cast<long long>(ms_since_t0(end)), span_ms, mean_ms);
            }
        }
        std::fflush(stdout);
        previous = now;
        previous_start = start;
        have_previous = true;
        sleep_ms(5);
    }
    XCloseDisplay(dpy);
    return changes >= wanted && tick_seen ? 0 : 1;
}
