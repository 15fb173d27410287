// A recording fake of the window facility whose messages are scripted.
#include "helpers/fake_windows.h"

#include <utility>

namespace hv::test {

namespace {

std::string Num(long long v)
{
    return std::to_string(v);
}

} // namespace

bool FakeWindows::GetClientRect(platform::WindowHandle window, platform::ClientRect& rect)
{
    log_.Add("GetClientRect " + Num(static_cast<long long>(window)));
    auto it = hosts.find(window);
    if (it == hosts.end()) return false;
    rect = it->second;
    return true;
}

int FakeWindows::OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int options,
                            platform::WindowHandle parent)
{
    log_.Add("OpenWindow " + Num(window) + " " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) + " '" + title +
             "' " + Num(options) + " " + Num(static_cast<long long>(parent)));
    windows.erase(window);
    if (!windowOpens) return 0;
    windows[window] = Window{x, y, w, h, parent, platform::WindowState::Normal};
    return 1;
}

platform::WindowHandle FakeWindows::WindowID(int window)
{
    log_.Add("WindowID " + Num(window));
    return windows.count(window) ? HandleOf(window) : 0;
}

platform::WindowHandle FakeWindows::DesktopWindow()
{
    log_.Add("DesktopWindow");
    return kRoot;
}

void FakeWindows::SetWindowState(int window, platform::WindowState state)
{
    log_.Add("SetWindowState " + Num(window) + (state == platform::WindowState::Maximised ? " maximised" : " normal"));
    auto it = windows.find(window);
    if (it != windows.end()) it->second.state = state;
}

void FakeWindows::AddWindowTimer(int window, int timer, int milliseconds)
{
    log_.Add("AddWindowTimer " + Num(window) + " " + Num(timer) + " " + Num(milliseconds));
}

platform::WindowMessage FakeWindows::WaitWindowEvent()
{
    platform::WindowMessage message = Tick();
    if (!messages.empty()) {
        message = messages.front();
        messages.pop_front();
    }
    log_.Add("WaitWindowEvent " + Describe(message));
    return message;
}

platform::WindowMessage Tick()
{
    return platform::WindowMessage{platform::WindowMessage::Kind::Tick, 0, 1, {}};
}

platform::WindowMessage NewSize(int window, int width, int height)
{
    return platform::WindowMessage{platform::WindowMessage::Kind::NewSize, FakeWindows::HandleOf(window), 0,
                                   platform::WindowSize{width, height}};
}

platform::WindowMessage Message(platform::WindowMessage::Kind kind)
{
    return platform::WindowMessage{kind, 0, 0, {}};
}

std::string Describe(const platform::WindowMessage& message)
{
    using Kind = platform::WindowMessage::Kind;
    switch (message.kind) {
    case Kind::Tick:
        return "tick";
    case Kind::NewSize:
        return "new size " + Num(message.size.width) + " x " + Num(message.size.height) + " of " +
               Num(static_cast<long long>(message.window));
    case Kind::CloseRequest:
        return "close request";
    case Kind::Gone:
        return "gone";
    case Kind::EndOfSession:
        return "end of session";
    case Kind::Other:
        return "other";
    }
    return "?";
}

} // namespace hv::test
