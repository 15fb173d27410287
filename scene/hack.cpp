// The scene as a screen-saver host's module: in a window it is given, at that window's size, until the host ends it.
#include "scene/hack.h"

#include <memory>

#include "platform/log.h"
#include "platform/screen.h"
#include "scene/shared_music.h"

namespace scene {

namespace {

constexpr int kOwnWindow = 0;
constexpr int kDrawingWindow = 1;
constexpr int kFrameTimer = 1;
constexpr int kFrameMilliseconds = 16;
// The window of our own, in logical units.
constexpr int kOwnWidth = 960;
constexpr int kOwnHeight = 540;

// The screen on our window at its size, shown 1:1.
bool OpenHackScreen(platform::Screen& screen, const HackState& state)
{
    return screen.OpenWindowedScreen(state.drawing, 0, 0, state.width, state.height, true, 0, 0) != 0;
}

// The host's window to draw in; 0 when there is none.
platform::WindowHandle HostWindow(platform::Windows& windows, const HackSettings& settings)
{
    switch (settings.where) {
    case HackWindow::Given:
        return settings.window;
    case HackWindow::Root:
        return windows.DesktopWindow();
    case HackWindow::Own:
        if (!windows.OpenWindow(kOwnWindow, 0, 0, kOwnWidth, kOwnHeight, "Hollyvane Christmas", 0, 0)) return 0;
        return windows.WindowID(kOwnWindow);
    }
    return 0;
}

// After a change of size: the screen and the scene at the new size.
void FollowSize(platform::Runtime& rt, HackState& state)
{
    platform::ClientRect size;
    if (!rt.windows->GetClientRect(state.drawing, size)) return;
    if (size.right == state.width && size.bottom == state.height) return;
    state.width = size.right;
    state.height = size.bottom;
    platform::Screen& screen = *rt.screen;
    screen.CloseScreen();
    OpenHackScreen(screen, state);
    screen.SetFrameRate(60);
    LayOutScene(screen, state.width, state.height, state.scene);
}

} // namespace

bool EndsHack(int message)
{
    return message == platform::kMessageClose || message == platform::kMessageDestroy ||
           message == platform::kMessageEndSession;
}

bool SetUpHack(platform::Runtime& rt, const HackSettings& settings, HackState& state)
{
    platform::Windows& windows = *rt.windows;
    state = HackState{};

    const platform::WindowHandle host = HostWindow(windows, settings);
    platform::ClientRect client;
    if (host == 0 || !windows.GetClientRect(host, client)) {
        if (settings.where == HackWindow::Given)
            platform::Log("the window to draw in (0x%llx): no such window", static_cast<unsigned long long>(host));
        else
            platform::Log("the window to draw in: could not be opened");
        return false;
    }
    if (!windows.OpenWindow(kDrawingWindow, 0, 0, 0, 0, "", platform::kWindowChild | platform::kWindowFillParent,
                            host)) {
        platform::Log("our window inside 0x%llx: could not be opened", static_cast<unsigned long long>(host));
        return false;
    }
    state.drawing = windows.WindowID(kDrawingWindow);
    platform::ClientRect size;
    windows.GetClientRect(state.drawing, size);
    state.width = size.right;
    state.height = size.bottom;

    windows.SetWindowCallback([&windows](platform::WindowHandle window, int message, std::uintptr_t wParam,
                                         std::intptr_t lParam) -> std::intptr_t {
        // The default handling of a close request would destroy the window under the screen.
        if (EndsHack(message)) return 0;
        return windows.DefWindowProc(window, message, wParam, lParam);
    });
    // A screen that cannot open leaves the window black; the hack still runs
    // (drawing nothing) until the host ends it, as a host expects of it.
    if (!OpenHackScreen(*rt.screen, state))
        platform::Log("the screen in window 0x%llx (%d x %d): could not be opened",
                      static_cast<unsigned long long>(state.drawing), state.width, state.height);
    PrepareScene(rt, settings.music, state.width, state.height, state.scene);
    windows.AddWindowTimer(kDrawingWindow, kFrameTimer, kFrameMilliseconds);
    return true;
}

bool HackPass(platform::Runtime& rt, HackState& state)
{
    const int message = rt.windows->WaitWindowEvent();
    if (EndsHack(message)) return false;
    if (message == platform::kMessageSize) FollowSize(rt, state);
    if (message == platform::kMessageTimer) DrawSceneFrame(rt, state.scene);
    return true;
}

void RunHack(platform::Runtime& rt, const HackSettings& settings)
{
    // The scene plays through the shared music, or, silent, through no sound at all.
    platform::Runtime hackRuntime = rt;
    std::unique_ptr<SharedMusic> shared;
    if (settings.silent) {
        hackRuntime.sound = nullptr;
    } else if (rt.sound && rt.musicLock && rt.clock) {
        shared = std::make_unique<SharedMusic>(*rt.sound, *rt.musicLock, *rt.clock, settings.display);
        hackRuntime.sound = shared.get();
    }
    HackState state;
    if (!SetUpHack(hackRuntime, settings, state)) return;
    while (HackPass(hackRuntime, state)) {
    }
    // The screen stays until the orderly exit, which stops the music first.
}

} // namespace scene
