// The X11 side of the full-screen screen's windows: the monitors as RandR lists them, their changes, and the windows kept mapped, in place and on top.
#include "platform/log.h"
#include "platform/sdl/sdl_native.h"
#include "platform/x11/x11_layout.h"
#include "platform/x11/x11_sdl.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// A connection of our own, opened once and kept: the events asked for on it
// (the windows' stacking, RandR's changes) are ours to read, and SDL's events
// stay SDL's.
Display* WatchConnection()
{
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// The windows' requests may meet a window gone meanwhile (destroyed by SDL):
// its error is let pass instead of ending the program as Xlib's default does.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

void SyncIgnoringErrors(Display* display)
{
    XErrorHandler before = XSetErrorHandler(IgnoreError);
    XSync(display, False);
    XSetErrorHandler(before);
}

// Another program may put its window back over ours at once, as we do: the
// windows are put back this often at most, so that two such programs share
// the display in turns instead of racing.
constexpr int kActsPerSecond = 10;

enum Due : unsigned { kMap = 1, kRaise = 2, kPlace = 4 };

struct DefendedWindow {
    Window id = 0;
    int x = 0, y = 0, w = 0, h = 0; // where it belongs, on the root window
    unsigned due = 0;
};

struct Defence {
    std::vector<DefendedWindow> windows;
    // No window manager: the windows are the root's children and nobody
    // else stacks them.
    bool ownStacking = false;
    bool randrWatched = false;
    int randrEventBase = -1;
    Uint64 periodStart = 0;
    int acts = 0;
    bool raceTold = false;

    DefendedWindow* Find(Window id)
    {
        auto it = std::find_if(windows.begin(), windows.end(), [id](const DefendedWindow& w) { return w.id == id; });
        return it != windows.end() ? &*it : nullptr;
    }
};

Defence& TheDefence()
{
    static Defence defence;
    return defence;
}

// RandR's notifications of the monitors' changes, asked for on the root window once.
void WatchLayout(Display* display, Defence& d)
{
    if (d.randrWatched) return;
    d.randrWatched = true;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &d.randrEventBase, &errorBase)) {
        d.randrEventBase = -1;
        return;
    }
    XRRSelectInput(display, DefaultRootWindow(display),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
}

bool LayoutEvent(const Defence& d, const XEvent& e)
{
    return d.randrEventBase >= 0 &&
           (e.type == d.randrEventBase + RRScreenChangeNotify || e.type == d.randrEventBase + RRNotify);
}

// What the event says must be done to one of our windows.
void NoteEvent(Defence& d, const XEvent& e)
{
    DefendedWindow* w = d.Find(e.xany.window);
    if (!w) return;
    switch (e.type) {
    case UnmapNotify:
        w->due |= kMap;
        break;
    case MapNotify:
        w->due &= ~kMap;
        break;
    case DestroyNotify:
        w->id = 0;
        break;
    case VisibilityNotify:
        if (e.xvisibility.state != VisibilityUnobscured) w->due |= kRaise;
        break;
    case ConfigureNotify:
        if (e.xconfigure.x != w->x || e.xconfigure.y != w->y || e.xconfigure.width != w->w ||
            e.xconfigure.height != w->h) {
            w->due |= kPlace;
        }
        break;
    default:
        break;
    }
}

// Puts the windows that need it back; false when the period's acts are spent.
bool Act(Display* display, Defence& d)
{
    const Uint64 now = SDL_GetTicks64();
    if (now - d.periodStart >= 1000) {
        d.periodStart = now;
        d.acts = 0;
    }
    bool acted = false;
    for (DefendedWindow& w : d.windows) {
        if (w.id == 0 || w.due == 0) continue;
        if (d.acts >= kActsPerSecond) {
            if (!d.raceTold) Log("another program keeps putting its window over the screen");
            d.raceTold = true;
            break;
        }
        ++d.acts;
        if (w.due & kPlace)
            XMoveResizeWindow(display, w.id, w.x, w.y, static_cast<unsigned>(w.w), static_cast<unsigned>(w.h));
        if (w.due & kMap) {
            XMapRaised(display, w.id);
        } else {
            XRaiseWindow(display, w.id);
        }
        w.due = 0;
        acted = true;
    }
    if (acted) SyncIgnoringErrors(display);
    return acted;
}

} // namespace

bool SystemMonitors(std::vector<MonitorPlace>& monitors, std::size_t& primary)
{
    monitors.clear();
    primary = 0;
    // Under another video driver of SDL's, its windows are on its own outputs.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
    Display* display = WatchConnection();
    DisplayLayout layout;
    if (!display || !ReadDisplayLayout(display, layout)) return false;
    bool primaryFound = false;
    for (const MonitorArea& m : layout.monitors) {
        if (m.w <= 0 || m.h <= 0) continue;
        if (m.primary && !primaryFound) {
            primary = monitors.size();
            primaryFound = true;
        }
        monitors.push_back(MonitorPlace{m.x, m.y, m.w, m.h});
    }
    // No monitor shows the screen as RandR lists it: the screen is the one.
    if (monitors.empty()) monitors.push_back(MonitorPlace{0, 0, layout.screenW, layout.screenH});
    return true;
}

void DefendScreenWindows(const std::vector<SDL_Window*>& windows)
{
    Defence& d = TheDefence();
    Display* display = WatchConnection();
    if (!display) return;
    WatchLayout(display, d);
    std::vector<DefendedWindow> defended;
    for (SDL_Window* window : windows) {
        Display* own = nullptr;
        DefendedWindow w;
        if (!X11WindowOf(window, own, w.id)) continue;
        SDL_GetWindowPosition(window, &w.x, &w.y);
        SDL_GetWindowSize(window, &w.w, &w.h);
        defended.push_back(w);
    }
    for (const DefendedWindow& w : d.windows) {
        const bool kept =
            std::any_of(defended.begin(), defended.end(), [&w](const DefendedWindow& n) { return n.id == w.id; });
        if (w.id != 0 && !kept) XSelectInput(display, w.id, NoEventMask);
    }
    d.windows = defended;
    // With a window manager, the window it makes full screen is its to
    // stack (and its frames are the root's children): only RandR is heard.
    d.ownStacking = !d.windows.empty() && !FullScreenHonoured();
    if (d.ownStacking) {
        for (const DefendedWindow& w : d.windows)
            XSelectInput(display, w.id, VisibilityChangeMask | StructureNotifyMask);
    }
    SyncIgnoringErrors(display);
}

bool TendScreenWindows()
{
    Defence& d = TheDefence();
    Display* display = d.randrWatched ? WatchConnection() : nullptr;
    if (!display) return false;
    bool layoutChanged = false;
    while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        if (LayoutEvent(d, e)) {
            layoutChanged = true;
        } else if (d.ownStacking) {
            NoteEvent(d, e);
        }
    }
    if (d.ownStacking) Act(display, d);
    return layoutChanged;
}

} // namespace platform
