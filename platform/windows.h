// Windows of the program inside windows of other programs, their messages and timers: the runtime's window facility.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// A window's system handle: an X11 window id on this platform.
using WindowHandle = std::uint64_t;

// The messages a window callback receives, with what their arguments carry.
constexpr int kMessageDestroy = 0x0002;     // the window is gone (its parent's owner destroyed it, or it was lost)
constexpr int kMessageMove = 0x0003;        // lParam: x | y << 16, in the parent's client area
constexpr int kMessageSize = 0x0005;        // lParam: width | height << 16
constexpr int kMessagePaint = 0x000F;       // part of the window must be drawn again
constexpr int kMessageClose = 0x0010;       // a close request
constexpr int kMessageEndSession = 0x0016;  // the system asks the program to end (a termination request)
constexpr int kMessageShowWindow = 0x0018;  // wParam: 1 shown, 0 hidden
constexpr int kMessageTimer = 0x0113;       // wParam: the timer's number
constexpr int kMessageMouseMove = 0x0200;   // lParam: x | y << 16

// OpenWindow options.
constexpr int kWindowChild = 1;  // a child of the parent window, without caption, border or frame
// With kWindowChild: the window fills its parent's client area, and keeps
// filling it when the parent changes size (x, y, w and h are not used); each
// change reaches it as a kMessageSize. In the root window it stays below all
// other windows, as a picture on the desktop would.
constexpr int kWindowFillParent = 2;

enum class WindowState { Normal, Maximised };

// A client rectangle; its left and top are always 0.
struct ClientRect {
    int right = 0;
    int bottom = 0;
};

// Called first for every message of every window of the runtime; what it
// returns is the result of the window procedure, and the runtime then does
// nothing more with the message.
using WindowCallback = std::function<std::intptr_t(WindowHandle window, int message, std::uintptr_t wParam,
                                                   std::intptr_t lParam)>;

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
    // whose close box sends it a close request. Shown at once, never centred.
    // Non-zero on success.
    virtual int OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int options,
                           WindowHandle parent) = 0;
    // The system handle of the window; 0 when it is not open.
    virtual WindowHandle WindowID(int window) = 0;
    // The system handle of the screen's root window, the desktop behind every
    // other window; 0 when there is no display.
    virtual WindowHandle DesktopWindow() = 0;

    virtual void SetWindowCallback(WindowCallback callback) = 0;

    // Maximised: a child fills its parent's client area. Normal: back to its
    // own position and size. Each change of size reaches the window as a
    // kMessageSize.
    virtual void SetWindowState(int window, WindowState state) = 0;

    // Timer number timer of the window: a kMessageTimer every milliseconds,
    // for as long as the window exists. Ticks are not stored up: when the
    // program is late, one tick stands for all it missed.
    virtual void AddWindowTimer(int window, int timer, int milliseconds) = 0;

    // Blocks until the next message of the program's windows, hands it to the
    // window callback (to DefWindowProc when there is none) and returns its
    // code. One message per call; a timer tick comes only when no other
    // message is waiting.
    virtual int WaitWindowEvent() = 0;

    // What the runtime does with a message nobody handled: a close request
    // destroys the window; every message gives 0.
    virtual std::intptr_t DefWindowProc(WindowHandle window, int message, std::uintptr_t wParam,
                                        std::intptr_t lParam) = 0;
};

} // namespace platform
