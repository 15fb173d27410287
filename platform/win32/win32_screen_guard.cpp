// The full-screen screen's windows answering the system as a running screen saver does: no second saver, and the session's end.
//
// SDL's own window procedure keeps each window: it turns a close request
// into SDL's close event and a loss of the activation into a loss of the
// keyboard focus, which the input facility reads. What it would pass on to
// the system's default handling is answered here, by a subclass in front of it.
#include "platform/sdl/sdl_native.h"
#include "platform/win32/win32.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <commctrl.h>

namespace platform {

namespace {

constexpr UINT_PTR kGuard = 0x4856;

LRESULT CALLBACK GuardProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    switch (message) {
    case WM_SYSCOMMAND:
        // The default handling would start the screen saver again while this
        // one runs. SDL refuses it only while it keeps the screen saver off,
        // which this program never asks for.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
        break;
    case WM_QUERYENDSESSION:
        NoteTerminationRequest();
        return TRUE;
    case WM_ENDSESSION:
        if (wParam) NoteTerminationRequest();
        return 0;
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, GuardProcedure, kGuard);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

void GuardScreenWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return;
    SetWindowSubclass(info.info.win.window, GuardProcedure, kGuard, 0);
}

// A prompt that pops up over a screen saver takes the activation from it.
bool ActivationLossEndsScreen()
{
    return true;
}

} // namespace platform
