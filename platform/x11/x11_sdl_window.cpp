// The X11 side of SDL's windows: the video driver, the foreign window's hint, size changes of a foreign window, the always-on-top request, the pointer's position, the size of the display the scene covers (also on Wayland).
#include "platform/sdl/sdl_native.h"
#include "platform/backends.h"
#include "platform/system.h"
#include "platform/x11/x11_layout.h"
#include "platform/x11/x11_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

bool X11WindowOf(SDL_Window* window, Display*& display, Window& id)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    id = info.info.x11.window;
    return true;
}

// A Wayland session names its compositor in WAYLAND_DISPLAY; its X server
// (XWayland) serves X11 programs beside it. The hosts' windows (the root
// window, a settings pane, the preview's parent) are X11 windows.
std::vector<std::string> VideoDrivers(bool fullScreenScene)
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (fullScreenScene && wayland && *wayland) return {"wayland", "x11"};
    return {"x11"};
}

// SDL draws into an X window it did not create through OpenGL's visual.
void PrepareForeignWindow()
{
    // GL on the host's window only where an accelerated renderer is tried:
    // without one it is never used, and on a connection that is going away
    // its set-up can crash.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, HardwareRenderingAvailable() ? "1" : "0");
}

void WatchForeignWindow(SDL_Window* window)
{
    // SDL does not listen to a window it did not create: ask for its size
    // changes so that the renderer follows them.
    Display* display = nullptr;
    Window id = 0;
    if (!X11WindowOf(window, display, id)) return;
    XSelectInput(display, id, StructureNotifyMask | ExposureMask);
    XFlush(display);
}

namespace {

bool ignoredError = false;
int IgnoreError(Display*, XErrorEvent*)
{
    ignoredError = true;
    return 0;
}

// The window a property names, or 0.
Window WindowProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1) {
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return named;
}

} // namespace

// SDL asks for full screen through the window manager's protocol: a window
// manager that speaks it names a window of its own, which names itself too
// (a window manager that went away leaves a stale name behind).
bool FullScreenHonoured()
{
    // Every Wayland compositor decides the size and place of a window, and
    // honours a full-screen request with an output's whole area.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "wayland") == 0) return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return true;
    bool running = false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        const Window named = WindowProperty(display, DefaultRootWindow(display), check);
        if (named != 0) {
            XSync(display, False);
            ignoredError = false;
            XErrorHandler before = XSetErrorHandler(IgnoreError);
            const Window itself = WindowProperty(display, named, check);
            XSync(display, False);
            XSetErrorHandler(before);
            running = !ignoredError && itself == named;
        }
    }
    XCloseDisplay(display);
    return running;
}

bool CoversPlaceThemselves()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // XWayland names its outputs after itself.
    bool xwayland = false;
    if (XRRScreenResources* screen = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display))) {
        for (int i = 0; i < screen->noutput && !xwayland; ++i) {
            if (XRROutputInfo* output = XRRGetOutputInfo(display, screen, screen->outputs[i])) {
                xwayland = std::strncmp(output->name, "XWAYLAND", 8) == 0;
                XRRFreeOutputInfo(output);
            }
        }
        XRRFreeScreenResources(screen);
    }
    XCloseDisplay(display);
    return xwayland;
}

void KeepAboveOthers(SDL_Window* window)
{
    Display* display = nullptr;
    Window id = 0;
    if (!X11WindowOf(window, display, id)) return;
    // For window managers that only read the request message.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1; // add
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
    e.xclient.data.l[3] = 1; // from an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display);
}

// X11 has no request to start a screen saver that reaches a window, and the
// hosts end a session's programs with signals.
void GuardScreenWindow(SDL_Window*) {}

// A window manager moves the focus for reasons of its own (a notification,
// a keyboard grab); the screen ends on input and close requests only.
bool ActivationLossEndsScreen()
{
    return false;
}

namespace {

// The question about the pointer that waits for its answer, and its connection.
struct PointerQuestion {
    Display* display = nullptr;
    xcb_query_pointer_cookie_t cookie{0};
};
PointerQuestion waiting;

// The X connection of the window with the pointer or the keys, and its root window.
bool FocusedConnection(Display*& display, xcb_window_t& root)
{
    SDL_Window* window = SDL_GetMouseFocus();
    if (!window) window = SDL_GetKeyboardFocus();
    Window id = 0;
    if (!X11WindowOf(window, display, id)) return false;
    root = static_cast<xcb_window_t>(DefaultRootWindow(display));
    return true;
}

} // namespace

void AskPointerPlace()
{
    Display* display = nullptr;
    xcb_window_t root = 0;
    if (waiting.display || !FocusedConnection(display, root)) return;
    waiting.cookie = xcb_query_pointer(XGetXCBConnection(display), root);
    waiting.display = display;
}

bool PointerPlace(int& rootX, int& rootY)
{
    Display* display = nullptr;
    xcb_window_t root = 0;
    if (!FocusedConnection(display, root)) return false;
    // A question asked on another connection (the video reopened) has no answer here.
    if (waiting.display != display) {
        waiting.display = nullptr;
        AskPointerPlace();
    }
    waiting.display = nullptr;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(XGetXCBConnection(display), waiting.cookie, nullptr);
    if (!reply) return false;
    rootX = reply->root_x;
    rootY = reply->root_y;
    const bool sameScreen = reply->same_screen != 0;
    std::free(reply);
    return sameScreen;
}

bool CoveredDisplaySize(int& width, int& height)
{
    // On Wayland, the scene covers the output at the origin of the
    // compositor's layout (else its first), as SDL was last told of them.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "wayland") == 0) {
        const SDL_Point origin{0, 0};
        SDL_Rect covered{0, 0, 0, 0};
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_Rect bounds{0, 0, 0, 0};
            if (SDL_GetDisplayBounds(i, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) continue;
            if (covered.w == 0) covered = bounds;
            if (SDL_PointInRect(&origin, &bounds)) {
                covered = bounds;
                break;
            }
        }
        width = covered.w;
        height = covered.h;
        return width > 0 && height > 0;
    }
    // A connection of its own, opened once and kept: SDL's belongs to SDL,
    // and one opened for each question (twice a second) would cost far more
    // than the question.
    static Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    DisplayLayout layout;
    if (!ReadDisplayLayout(display, layout)) return false;
    CoveredSize(layout, width, height);
    return width > 0 && height > 0;
}

void DisplayLayoutNow(std::vector<int>& layout)
{
    layout.clear();
    Display* display = nullptr;
    xcb_window_t root = 0;
    DisplayLayout now;
    if (!FocusedConnection(display, root) || !ReadDisplayLayout(display, now)) return;
    layout = {now.screenW, now.screenH};
    for (const MonitorArea& m : now.monitors) layout.insert(layout.end(), {m.x, m.y, m.w, m.h});
}

} // namespace platform
