// The X11 side of SDL's windows: the video driver, the foreign window's hint, size changes of a foreign window, the always-on-top request, the pointer's position.
#include "platform/sdl/sdl_native.h"
#include "platform/backends.h"
#include "platform/x11/x11_layout.h"
#include "platform/x11/x11_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

// This is an X11 program.
void PreferVideoDriver() { SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT); }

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
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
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
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display);
}

// X11 has no request to start a screen saver that reaches a window, and the
// hosts end a session's programs with signals.
void GuardScreenWindow(SDL_Window*) {}

// A window manager moves the focus for reasons of its own (a notification,
// a keyboard grab); the screen ends on input and close requests only.
bool ActivationLossEndsScreen() { return false; }

bool PointerPlace(int& rootX, int& rootY)
{
    SDL_Window* window = SDL_GetMouseFocus();
    if (!window) window = SDL_GetKeyboardFocus();
    Display* display = nullptr;
    Window id = 0;
    if (!X11WindowOf(window, display, id)) return false;
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int buttons = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &buttons);
}

void DisplayLayoutNow(std::vector<int>& layout)
{
    layout.clear();
    SDL_Window* window = SDL_GetMouseFocus();
    if (!window) window = SDL_GetKeyboardFocus();
    Display* display = nullptr;
    Window id = 0;
    DisplayLayout now;
    if (!X11WindowOf(window, display, id) || !ReadDisplayLayout(display, now)) return;
    layout = {now.screenW, now.screenH};
    for (const MonitorArea& m : now.monitors) layout.insert(layout.end(), {m.x, m.y, m.w, m.h});
}

} // namespace platform
