// The Windows side of SDL: its video driver, the foreign window, the screen kept above all others, the system's font data.
#include "platform/backends.h"
#include "platform/sdl/sdl_native.h"
#include "platform/win32/win32.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace platform {

// SDL's default on Windows is the system's own driver.
std::vector<std::string> VideoDrivers(bool)
{
    return {};
}

// Windows places every window where it asks to be.
bool CoversPlaceThemselves()
{
    return false;
}

// DirectSound and WASAPI print nothing of their own.
void QuietAudioDriver() {}

// Direct3D is there on every Windows the program runs on; where it only
// emulates, SDL reports a software renderer and ours takes over.
bool HardwareRenderingAvailable()
{
    return true;
}

// SDL takes over the preview's window by subclassing its window procedure,
// and sees every change of its size that way. The window's messages are
// dispatched by the program's own event wait alone: SDL's event pump, which
// runs at every flip, would otherwise empty the thread's queue itself and a
// close request would reach the window procedure outside the wait, before
// the window callback is set or between two waits.
void PrepareForeignWindow()
{
    SDL_SetHint(SDL_HINT_WINDOWS_ENABLE_MESSAGELOOP, "0");
}
void WatchForeignWindow(SDL_Window*) {}

// Windows itself makes a window full screen.
bool FullScreenHonoured()
{
    return true;
}

void KeepAboveOthers(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return;
    SetWindowPos(info.info.win.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Windows keeps the display; there is no connection to lose.
void CatchDisplayLoss() {}

// SDL's window surface is a DIB section the window paints from at once.
std::unique_ptr<SharedCanvas> OpenSharedCanvas(SDL_Window*, int, int)
{
    return nullptr;
}

// Windows answers at once: there is nothing to ask ahead.
void AskPointerPlace() {}

bool PointerPlace(int& rootX, int& rootY)
{
    POINT point{};
    if (!GetCursorPos(&point)) return false;
    rootX = point.x;
    rootY = point.y;
    return true;
}

void DisplayLayoutNow(std::vector<int>& layout)
{
    layout.assign({GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                   GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                   GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

// SDL's displays are Windows' monitors, the primary at the origin.
bool SystemMonitors(std::vector<MonitorPlace>&, std::size_t&)
{
    return false;
}

// Windows keeps a topmost full-screen window above the others itself.
void DefendScreenWindows(const std::vector<SDL_Window*>&) {}
bool TendScreenWindows()
{
    return false;
}

} // namespace platform
