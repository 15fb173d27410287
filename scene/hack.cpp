// The scene as a screen-saver host's module: in a window it is given, at that window's size, until the host ends it.
#include "scene/hack.h"

#include "platform/log.h"
#include "platform/screen.h"

namespace scene {

namespace {

constexpr int kOwnWindow = 0;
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

// Our window, filling the host's, and its size; false, reported once, when
// there is no window to draw in.
bool OpenDrawingWindow(platform::Windows& windows, const HackSettings& settings, HackState& state)
{
    const platform::WindowHandle host = HostWindow(windows, settings);
    platform::ClientRect client;
    if (host == 0 || !windows.GetClientRect(host, client)) {
        if (settings.where == HackWindow::Given)
            platform::Log("the window to draw in (0x%llx): no such window", static_cast<unsigned long long>(host));
        else
            platform::Log("the window to draw in: could not be opened");
        return false;
    }
    if (!windows.OpenWindow(kHackWindow, 0, 0, 0, 0, "", platform::kWindowChild | platform::kWindowFillParent, host)) {
        platform::Log("our window inside 0x%llx: could not be opened", static_cast<unsigned long long>(host));
        return false;
    }
    state.drawing = windows.WindowID(kHackWindow);
    platform::ClientRect size;
    windows.GetClientRect(state.drawing, size);
    state.width = size.right;
    state.height = size.bottom;
    return true;
}

} // namespace

bool SetUpHack(platform::Runtime& rt, const HackSettings& settings, HackState& state)
{
    state = HackState{};
    if (!OpenDrawingWindow(*rt.windows, settings, state)) return false;
    // A screen that cannot open leaves the window black; the hack still runs
    // (drawing nothing) until the host ends it, as a host expects of it.
    if (!OpenHackScreen(*rt.screen, state))
        platform::Log("the screen in window 0x%llx (%d x %d): could not be opened",
                      static_cast<unsigned long long>(state.drawing), state.width, state.height);
    if (!settings.silent) state.scene.music = ShareMusic(rt, settings.display, state.scene);
    PrepareScene(rt, settings.music, state.width, state.height, state.scene);
    return true;
}

void HackFrame(platform::Runtime& rt, HackState& state)
{
    DrawSceneFrame(rt, state.scene);
}

bool HackReshape(platform::Runtime& rt, HackState& state, const std::optional<platform::WindowSize>& newSize)
{
    platform::WindowSize size;
    if (newSize) {
        size = *newSize;
    } else {
        platform::ClientRect client;
        if (!rt.windows->GetClientRect(state.drawing, client)) return false;
        size = {client.right, client.bottom};
    }
    if (size.width <= 0 || size.height <= 0) return false;
    if (size.width == state.width && size.height == state.height) return false;
    state.width = size.width;
    state.height = size.height;
    platform::Screen& screen = *rt.screen;
    screen.CloseScreen();
    const bool opened = OpenHackScreen(screen, state);
    state.scene.layout = room::LayOutScene(screen, state.width, state.height, state.scene.art);
    return opened;
}

} // namespace scene
