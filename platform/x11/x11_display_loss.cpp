// The one guard for a lost X server: the I/O error handler of every X connection in the process, and a watcher that sees the server go.
//
// Xlib keeps one I/O error handler for the whole process and calls it when
// any connection to the X server breaks; its default, like every library's
// own, ends the process with an error code. Ours reports the loss to the
// owner of the process (platform/termination.h), which ends it with code 0.
// It covers every connection the program has:
//   - Xlib, for our own connections (the window facility's, the watcher's
//     below, the short one that asks about the window manager);
//   - SDL's video layer, which puts a handler of its own in place when its
//     video starts;
//   - GDK, in the settings dialog's module, which puts in one that exits
//     with 1 when it opens the display.
// Those libraries call XSetIOErrorHandler at moments of their own choosing
// and do round trips before we could put ours back, so this file defines
// XSetIOErrorHandler itself: whoever calls it, ours is the one installed.
// The program exports the symbol (platform/x11/CMakeLists.txt), so the
// libraries' calls reach this definition instead of Xlib's.
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <poll.h>

#include <csignal>

#include "platform/backends.h"
#include "platform/log.h"
#include "platform/termination.h"
#include "platform/threads.h"

namespace platform {

namespace {

using IoErrorSetter = XIOErrorHandler (*)(XIOErrorHandler);

IoErrorSetter XlibsSetter()
{
    static const IoErrorSetter real = reinterpret_cast<IoErrorSetter>(dlsym(RTLD_NEXT, "XSetIOErrorHandler"));
    return real;
}

int DisplayGone(Display*)
{
    // Nothing can be shown without the X server: the owner of the process ends it.
    ReportDisplayLost();
    return 0;
}

// Reads a connection of our own until the server goes; reading it then runs the handler.
void WatchConnection(Display* watched)
{
    const int fd = ConnectionNumber(watched);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) continue;
        XEventsQueued(watched, QueuedAfterReading);
        while (XPending(watched) > 0) {
            XEvent e;
            XNextEvent(watched, &e);
        }
    }
}

} // namespace

void CatchDisplayLoss()
{
    if (const IoErrorSetter set = XlibsSetter()) set(DisplayGone);
    // A write to the connection of a server that has gone would otherwise
    // end the process by SIGPIPE before the handler is reached.
    std::signal(SIGPIPE, SIG_IGN);
    // A mode may be busy for seconds without a word to the X server (the
    // music decoded ahead, a picture decoded): a connection of our own,
    // watched on a thread of its own, sees the server go at once.
    static Display* watched = XOpenDisplay(nullptr);
    if (!watched) return;
    if (!StartDetachedThread([] { WatchConnection(watched); })) {
        XCloseDisplay(watched);
        watched = nullptr;
        Log("watching the X server: no thread can start (its end is seen when the program next talks to it)");
    }
}

} // namespace platform

extern "C" XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler)
{
    const platform::IoErrorSetter set = platform::XlibsSetter();
    return set ? set(platform::DisplayGone) : nullptr;
}
