// The window facility over Xlib: child windows inside other programs' windows, their messages and timers.
//
// Provides: child windows (borderless, shown at once) inside any X11 window
// named by its id, on a connection of our own, also ones that keep filling
// their parent as it changes size (override-redirect and lowest of all in the
// root window); plain top-level windows; the root window; the client size of any
// window; maximised and normal states; window timers; the event wait, one
// message per call, turning X events into the program's messages: the
// WM_DELETE_WINDOW request of the window manager protocol is the close
// request, the destruction of the window or of its parent is Gone, a
// termination request (platform/termination.h) is EndOfSession. X errors
// never abort the program: one about a window of ours that has vanished
// becomes that window's Gone (a lost connection to the X server is
// platform/x11/x11_display_loss.cpp's).
// Leaves out: dialog windows and gadgets (platform/gtk/gtk_gadgets.cpp), keyboard
// and button messages, window-manager hints beyond the title and the close box.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "platform/backends.h"
#include "platform/system.h"
#include "platform/termination.h"
#include "platform/windows.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// ---------------------------------------------------------------- X errors

// Xlib calls its error handlers on whichever connection the error came from,
// ours or the screen facility's, often in the middle of a request; they may
// only take note.
Display* gOwnDisplay = nullptr;
volatile bool gOwnError = false;
volatile bool gForeignError = false;

int NoteXError(Display* display, XErrorEvent*)
{
    if (display == gOwnDisplay) {
        gOwnError = true;
    } else {
        // Most likely the screen drew into a window that has just vanished;
        // the next wait looks whether ours are still there.
        gForeignError = true;
    }
    return 0;
}

// ---------------------------------------------------------------- the facility

using Kind = WindowMessage::Kind;

// A length in logical units (1/96 inch) in pixels: round(v x DPI / 96), halves to even.
int Pixels(int logical, double pixelsPerUnit)
{
    return static_cast<int>(std::nearbyint(logical * pixelsPerUnit));
}

class X11Windows final : public Windows {
public:
    bool GetClientRect(WindowHandle window, ClientRect& rect) override
    {
        if (window == 0 || !Connect()) return false;
        XWindowAttributes attributes{};
        if (!Checked([&] { return XGetWindowAttributes(display_, static_cast<Window>(window), &attributes) != 0; })) {
            return false;
        }
        rect.right = attributes.width;
        rect.bottom = attributes.height;
        return true;
    }

    int OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int options,
                   WindowHandle parent) override
    {
        CloseWindow(window);
        const bool child = (options & kWindowChild) != 0;
        if ((child && parent == 0) || !Connect()) return 0;
        Win win;
        win.parent = child ? static_cast<Window>(parent) : DefaultRootWindow(display_);
        win.fillsParent = child && (options & kWindowFillParent) != 0;
        if (!PlaceWindow(win, x, y, w, h)) return 0;
        if (!MakeWindow(win, title, child)) {
            // The parent is not a window (or vanished meanwhile).
            if (win.id != 0) Checked([&] { return XDestroyWindow(display_, win.id) != 0; });
            return 0;
        }
        windows_[window] = win;
        return 1;
    }

    WindowHandle WindowID(int window) override
    {
        const Win* win = Find(window);
        return win ? win->id : 0;
    }

    WindowHandle DesktopWindow() override { return Connect() ? DefaultRootWindow(display_) : 0; }

    void SetWindowState(int window, WindowState state) override
    {
        Win* win = Find(window);
        if (!win) return;
        int x = win->x, y = win->y, w = win->w, h = win->h;
        if (state == WindowState::Maximised) {
            XWindowAttributes parent{};
            if (!Checked([&] { return XGetWindowAttributes(display_, win->parent, &parent) != 0; })) return;
            x = 0;
            y = 0;
            w = std::max(1, parent.width);
            h = std::max(1, parent.height);
        }
        XMoveResizeWindow(display_, win->id, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XFlush(display_);
    }

    void AddWindowTimer(int window, int timer, int milliseconds) override
    {
        if (!Find(window)) return;
        RemoveTimer(window, timer);
        Timer t;
        t.window = window;
        t.timer = timer;
        t.period = std::chrono::milliseconds(std::max(1, milliseconds));
        t.due = SteadyClock::now() + t.period;
        timers_.push_back(t);
    }

    WindowMessage WaitWindowEvent() override { return NextMessage(); }

    void Release()
    {
        while (!windows_.empty()) CloseWindow(windows_.begin()->first);
        timers_.clear();
        posted_.clear();
        if (display_) {
            XCloseDisplay(display_);
            display_ = nullptr;
            gOwnDisplay = nullptr;
        }
    }

private:
    struct Win {
        Window id = 0;
        Window parent = 0;
        bool fillsParent = false;
        int x = 0, y = 0, w = 0, h = 0; // its own place and size, in pixels
        int currentX = 0, currentY = 0, currentW = 0, currentH = 0;
        bool shown = false;
    };

    struct Timer {
        int window = 0;
        int timer = 0;
        SteadyClock::duration period{};
        SteadyClock::time_point due{};
    };

    // A new window's place and size in pixels: its parent's whole client area
    // when it fills it (false when the parent cannot be read), else the
    // logical units asked for.
    bool PlaceWindow(Win& win, int x, int y, int w, int h)
    {
        if (win.fillsParent) {
            XWindowAttributes attributes{};
            if (!Checked([&] { return XGetWindowAttributes(display_, win.parent, &attributes) != 0; })) return false;
            w = attributes.width;
            h = attributes.height;
        } else {
            const double unit = SystemDpi() / 96.0;
            win.x = Pixels(x, unit);
            win.y = Pixels(y, unit);
            w = Pixels(w, unit);
            h = Pixels(h, unit);
        }
        // X has no empty windows; a host too small for one pixel still gets one.
        win.w = std::max(1, w);
        win.h = std::max(1, h);
        win.currentW = win.w;
        win.currentH = win.h;
        return true;
    }

    // The X window, black, shown at once, with the events we follow, the
    // close request of the window manager protocol and, for a top-level
    // window, its title and class. False when the X server refused it.
    bool MakeWindow(Win& win, const std::string& title, bool child)
    {
        const bool onDesktop = win.fillsParent && win.parent == DefaultRootWindow(display_);
        const bool parentIsOurs = NumberOf(win.parent) >= 0;
        return Checked([&] {
            XSetWindowAttributes attributes{};
            attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
            attributes.event_mask = StructureNotifyMask | ExposureMask | PointerMotionMask;
            // On the desktop no window manager is to frame or move it.
            attributes.override_redirect = onDesktop ? True : False;
            win.id = XCreateWindow(display_, win.parent, win.x, win.y, static_cast<unsigned>(win.w),
                                   static_cast<unsigned>(win.h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWBackPixel | CWEventMask | CWOverrideRedirect, &attributes);
            if (win.id == 0) return false;
            // Only our own connection's interest in another program's parent:
            // its destruction and its size. A parent of ours keeps its own.
            if (!parentIsOurs) XSelectInput(display_, win.parent, StructureNotifyMask);
            Atom protocols[] = {wmDeleteWindow_};
            XSetWMProtocols(display_, win.id, protocols, 1);
            if (!title.empty()) XStoreName(display_, win.id, title.c_str());
            if (!child) SetClass(win.id);
            XMapWindow(display_, win.id);
            if (onDesktop) XLowerWindow(display_, win.id);
            return true;
        });
    }

    void SetClass(Window id)
    {
        XClassHint hint{};
        char name[] = "hollyvane-christmas";
        char className[] = "Hollyvane-christmas";
        hint.res_name = name;
        hint.res_class = className;
        XSetClassHint(display_, id, &hint);
    }

    bool Connect()
    {
        if (!display_) {
            display_ = XOpenDisplay(nullptr);
            if (!display_) return false;
            gOwnDisplay = display_;
            wmProtocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
            wmDeleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        }
        KeepErrorHandler();
        return true;
    }

    // The screen facility's video layer puts an error handler of its own in
    // place (whose last resort is to end the process with an error code),
    // also after we have put ours: ours is put back before every use. (A
    // lost connection is platform/x11/x11_display_loss.cpp's.)
    static void KeepErrorHandler() { XSetErrorHandler(NoteXError); }

    // Runs requests on our connection and tells whether they and the X server
    // were content with them.
    template <typename Requests>
    bool Checked(Requests requests)
    {
        XSync(display_, False);
        gOwnError = false;
        const bool ok = requests();
        XSync(display_, False);
        const bool clean = !gOwnError;
        gOwnError = false;
        return ok && clean;
    }

    Win* Find(int window)
    {
        auto it = windows_.find(window);
        return it == windows_.end() ? nullptr : &it->second;
    }

    int NumberOf(Window id) const
    {
        for (const auto& entry : windows_) {
            if (entry.second.id == id) return entry.first;
        }
        return -1;
    }

    void RemoveTimer(int window, int timer)
    {
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                     [&](const Timer& t) { return t.window == window && t.timer == timer; }),
                      timers_.end());
    }

    void CloseWindow(int window)
    {
        Win* win = Find(window);
        if (!win) return;
        const Window id = win->id;
        Forget(window);
        Checked([&] { return XDestroyWindow(display_, id) != 0; });
    }

    // The window is gone or going: no more timers, no more messages but its last.
    void Forget(int window)
    {
        timers_.erase(
            std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.window == window; }),
            timers_.end());
        windows_.erase(window);
    }

    void Vanished(int window)
    {
        const Win* win = Find(window);
        if (!win) return;
        posted_.push_back(WindowMessage{Kind::Gone, win->id, 0, {}});
        Forget(window);
    }

    // After an X error on the screen's connection: are our windows all still there?
    void LookForVanishedWindows()
    {
        std::vector<int> gone;
        for (const auto& entry : windows_) {
            XWindowAttributes attributes{};
            if (!Checked([&] { return XGetWindowAttributes(display_, entry.second.id, &attributes) != 0; })) {
                gone.push_back(entry.first);
            }
        }
        for (int window : gone) Vanished(window);
    }

    // Children that fill a parent whose size has changed take its new size;
    // their own configure events then bring the size messages.
    void FollowParent(Window parent, int w, int h)
    {
        w = std::max(1, w);
        h = std::max(1, h);
        for (auto& entry : windows_) {
            Win& win = entry.second;
            if (!win.fillsParent || win.parent != parent || (win.w == w && win.h == h)) continue;
            win.w = w;
            win.h = h;
            XMoveResizeWindow(display_, win.id, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
        }
    }

    // A window that is gone, or the parent of some of ours that went and
    // took them with it: their Gone messages posted.
    void NoteDestroyed(Window id)
    {
        const int own = NumberOf(id);
        if (own >= 0) {
            Vanished(own);
            return;
        }
        std::vector<int> orphans;
        for (const auto& entry : windows_) {
            if (entry.second.parent == id) orphans.push_back(entry.first);
        }
        for (int window : orphans) Vanished(window);
    }

    // A new place or size of a window of ours: a new size is a NewSize, a
    // new place alone is nothing the program is asked about.
    static bool Configured(const XConfigureEvent& c, Win& win, WindowMessage& m)
    {
        const bool resized = c.width != win.currentW || c.height != win.currentH;
        const bool moved = c.x != win.currentX || c.y != win.currentY;
        win.currentW = c.width;
        win.currentH = c.height;
        win.currentX = c.x;
        win.currentY = c.y;
        if (resized) {
            m.kind = Kind::NewSize;
            m.size = WindowSize{c.width, c.height};
        }
        return resized || moved;
    }

    // The message an X event about a window of ours stands for; false for
    // events that are none.
    bool TranslateOwn(const XEvent& e, Win& win, WindowMessage& m)
    {
        m.window = win.id;
        m.kind = Kind::Other;
        switch (e.type) {
        case ClientMessage:
            if (e.xclient.message_type != wmProtocols_ || e.xclient.format != 32 ||
                static_cast<Atom>(e.xclient.data.l[0]) != wmDeleteWindow_)
                return false;
            m.kind = Kind::CloseRequest;
            return true;
        case ConfigureNotify:
            return Configured(e.xconfigure, win, m);
        case Expose:
            return e.xexpose.count == 0; // the last of a series stands for all
        case MapNotify:
        case UnmapNotify:
            win.shown = e.type == MapNotify;
            return true;
        case MotionNotify:
            return true;
        default:
            return false;
        }
    }

    // The message an X event stands for; false for events that are none.
    bool Translate(const XEvent& e, WindowMessage& m)
    {
        if (e.type == ConfigureNotify) FollowParent(e.xconfigure.window, e.xconfigure.width, e.xconfigure.height);
        if (e.type == DestroyNotify) {
            NoteDestroyed(e.xdestroywindow.window);
            return false; // posted
        }
        const int window = NumberOf(e.xany.window);
        if (window < 0) return false;
        return TranslateOwn(e, windows_[window], m);
    }

    // Timers in order of their next tick; the first one due, or null.
    Timer* EarliestTimer()
    {
        Timer* first = nullptr;
        for (Timer& t : timers_) {
            if (!first || t.due < first->due) first = &t;
        }
        return first;
    }

    WindowMessage NextMessage()
    {
        for (;;) {
            if (display_) KeepErrorHandler();
            if (TerminationRequested()) {
                const WindowHandle any = windows_.empty() ? 0 : windows_.begin()->second.id;
                return WindowMessage{Kind::EndOfSession, any, 0, {}};
            }
            if (!posted_.empty()) {
                WindowMessage m = posted_.front();
                posted_.pop_front();
                return m;
            }
            if (gForeignError && display_) {
                gForeignError = false;
                LookForVanishedWindows();
                continue;
            }
            if (display_) {
                bool posted = false;
                while (XPending(display_) > 0) {
                    XEvent e;
                    XNextEvent(display_, &e);
                    WindowMessage m;
                    if (Translate(e, m)) return m;
                    if (!posted_.empty()) {
                        posted = true;
                        break;
                    }
                }
                if (posted) continue;
            }
            const SteadyClock::time_point now = SteadyClock::now();
            Timer* timer = EarliestTimer();
            if (timer && timer->due <= now) {
                timer->due += timer->period;
                if (timer->due <= now) timer->due = now + timer->period;
                const Win* win = Find(timer->window);
                return WindowMessage{Kind::Tick, win ? win->id : 0, timer->timer, {}};
            }
            Sleep(timer ? std::chrono::duration_cast<std::chrono::milliseconds>(timer->due - now).count() + 1 : -1);
        }
    }

    // Until the X connection or a termination request has something, or timeout ms (-1: no limit).
    void Sleep(long long timeout)
    {
        pollfd fds[2];
        nfds_t count = 0;
        if (display_) fds[count++] = pollfd{ConnectionNumber(display_), POLLIN, 0};
        if (TerminationDescriptor() >= 0) fds[count++] = pollfd{TerminationDescriptor(), POLLIN, 0};
        const int limit = timeout < 0 ? -1 : static_cast<int>(std::min<long long>(timeout, 1000));
        if (count == 0 && limit < 0) {
            // Nothing could ever arrive; wait for a signal all the same.
            ::pause();
            return;
        }
        ::poll(fds, count, limit);
    }

    Display* display_ = nullptr;
    Atom wmProtocols_ = 0;
    Atom wmDeleteWindow_ = 0;
    std::map<int, Win> windows_;
    std::vector<Timer> timers_;
    std::deque<WindowMessage> posted_;
};

X11Windows* gInstance = nullptr;

} // namespace

Windows& NativeWindowsBackend()
{
    static X11Windows windows;
    gInstance = &windows;
    return windows;
}

void ReleaseWindows()
{
    if (gInstance) gInstance->Release();
}

} // namespace platform
