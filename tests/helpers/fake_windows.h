// A recording fake of the window facility whose messages are scripted, for unit tests of the preview.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "helpers/fake_runtime.h"
#include "platform/windows.h"

namespace hv::test {

// Knows a few host windows by handle, opens windows as plain records and
// hands out scripted messages. Every call goes into the shared call log, e.g.
// "OpenWindow 0 0 13 152 86 '' 1 4660" or "WaitWindowEvent tick".
class FakeWindows : public platform::Windows {
public:
    explicit FakeWindows(CallLog& log) : log_(log) {}

    // Client rectangles of the host windows that exist.
    std::map<platform::WindowHandle, platform::ClientRect> hosts;
    // What OpenWindow returns.
    bool windowOpens = true;
    // Messages the waits hand out, in order; a tick of timer 1 when used up.
    std::deque<platform::WindowMessage> messages;
    struct Window {
        int x = 0, y = 0, w = 0, h = 0; // logical units, as asked
        platform::WindowHandle parent = 0;
        platform::WindowState state = platform::WindowState::Normal;
    };
    std::map<int, Window> windows;
    // The root window's handle.
    static constexpr platform::WindowHandle kRoot = 0x100;
    // The system handle window n gets.
    static platform::WindowHandle HandleOf(int window) { return 0x5A0000 + static_cast<unsigned>(window); }

    bool GetClientRect(platform::WindowHandle window, platform::ClientRect& rect) override;
    int OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int options,
                   platform::WindowHandle parent) override;
    platform::WindowHandle WindowID(int window) override;
    platform::WindowHandle DesktopWindow() override;
    void SetWindowState(int window, platform::WindowState state) override;
    void AddWindowTimer(int window, int timer, int milliseconds) override;
    platform::WindowMessage WaitWindowEvent() override;

private:
    CallLog& log_;
};

// Scripted messages: a tick of timer 1, a new size of window number window,
// and the messages that carry nothing more.
platform::WindowMessage Tick();
platform::WindowMessage NewSize(int window, int width, int height);
platform::WindowMessage Message(platform::WindowMessage::Kind kind);
// How the log shows a message: "tick", "new size 640 x 480 of 5898241", "close request", ...
std::string Describe(const platform::WindowMessage& message);

// A FakeRuntime whose runtime has a FakeWindows as well.
struct FakePreviewRuntime : FakeRuntime {
    FakeWindows windows{log};

    FakePreviewRuntime() { runtime.windows = &windows; }
};

} // namespace hv::test
