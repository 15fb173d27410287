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

void FakeWindows::SetWindowCallback(platform::WindowCallback cb)
{
    log_.Add("SetWindowCallback");
    callback = std::move(cb);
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

int FakeWindows::WaitWindowEvent()
{
    int message = platform::kMessageTimer;
    if (!messages.empty()) {
        message = messages.front();
        messages.pop_front();
    }
    log_.Add("WaitWindowEvent " + Num(message));
    const platform::WindowHandle window = HandleOf(0);
    const std::uintptr_t wParam = message == platform::kMessageTimer ? 1 : 0;
    if (callback) {
        callback(window, message, wParam, 0);
    } else {
        DefWindowProc(window, message, wParam, 0);
    }
    return message;
}

std::intptr_t FakeWindows::DefWindowProc(platform::WindowHandle window, int message, std::uintptr_t wParam,
                                         std::intptr_t lParam)
{
    log_.Add("DefWindowProc " + Num(static_cast<long long>(window)) + " " + Num(message) + " " +
             Num(static_cast<long long>(wParam)) + " " + Num(static_cast<long long>(lParam)));
    return defaultResult;
}

} // namespace hv::test
