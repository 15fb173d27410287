// Windows of the program inside windows of other programs, their messages and timers: the runtime's window facility.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A window's system handle: an X11 window id, or a Win32 window handle.
using WindowHandle = std::uint64_t;

// A client area's size in pixels.
struct WindowSize {
    int width = 0;
    int height = 0;
};

// What happened to one of the program's windows, in the program's own terms.
struct WindowMessage {
    enum class Kind {
        Tick,         // a tick of the window's timer number timer
        NewSize,      // the window's client area has a new size: size
        CloseRequest, // the window is asked to close (a close box, the host); it stays open
        Gone,         // the window is gone (its parent's owner destroyed it, or it was lost)
        EndOfSession, // the system asks the program to end (a termination request)
        Other,        // anything else (drawn again, moved, shown, hidden, the pointer moved)
    };
    Kind kind = Kind::Other;
    // The window's system handle; for EndOfSession one of the program's windows, 0 when none is open.
    WindowHandle window = 0;
    int timer = 0;
    WindowSize size;
};

// OpenWindow options.
constexpr int kWindowChild = 1; // a child of the parent window, without caption, border or frame
// With kWindowChild: the window fills its parent's client area, and keeps
// filling it when the parent changes size (x, y, w and h are not used); each
// change reaches it as a NewSize. In the root window it stays below all
// other windows, as a picture on the desktop would.
constexpr int kWindowFillParent = 2;

enum class WindowState { Normal, Maximised };

// A client rectangle; its left and top are always 0.
struct ClientRect {
    int right = 0;
    int bottom = 0;
};

// Windows are addressed by the numbers the program chose. An unknown number
// does nothing and reads 0.
class Windows {
public:
    virtual ~Windows() = default;

    // The client rectangle of any window, by its system handle. False (and
    // the rectangle left alone) when the handle names no window.
    virtual bool GetClientRect(WindowHandle window, ClientRect& rect) = 0;

    // A window at (x, y) of the parent's client area with a client area of
    // w x h; all four in logical units of 1/96 inch, each turned into
    // round(v x system DPI / 96) pixels. With kWindowChild it is a child of
    // parent without caption, border or frame; without it, a top-level window
    // of the desktop (parent is not used) with the title in its caption,
    // whose close box sends it a close request (which never closes it: the
    // program decides what follows). Shown at once, never centred.
    // Non-zero on success.
    virtual int OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int options,
                           WindowHandle parent) = 0;
    // The system handle of the window; 0 when it is not open.
    virtual WindowHandle WindowID(int window) = 0;
    // The system handle of the screen's root window, the desktop behind every
    // other window; 0 when there is no display.
    virtual WindowHandle DesktopWindow() = 0;

    // Maximised: a child fills its parent's client area. Normal: back to its
    // own position and size. Each change of size reaches the window as a
    // NewSize.
    virtual void SetWindowState(int window, WindowState state) = 0;

    // Timer number timer of the window: a Tick every milliseconds,
    // for as long as the window exists. Ticks are not stored up: when the
    // program is late, one tick stands for all it missed.
    virtual void AddWindowTimer(int window, int timer, int milliseconds) = 0;

    // Blocks until the next message of the program's windows and returns it.
    // One message per call; a tick comes only when no other message is
    // waiting. What the system expects of a window with any message is done
    // before the call returns.
    virtual WindowMessage WaitWindowEvent() = 0;
};

} // namespace platform
