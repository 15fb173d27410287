// What the SDL backend needs from the system beneath SDL; each operating system's backend provides it.
//
// On Linux: platform/x11/x11_sdl_window.cpp (the X11 side of SDL's windows)
// and platform/posix/render_devices.cpp (the DRI probe).
#pragma once

struct SDL_Window;

namespace platform {

// Whether an accelerated renderer is worth trying on this machine.
bool HardwareRenderingAvailable();

// After SDL took over a window it did not create: makes the window's size
// changes reach SDL.
void WatchForeignWindow(SDL_Window* window);

// Asks the system directly to keep the window above all others, beside
// SDL's own always-on-top flag; the window keeps its place and is not activated.
void KeepAboveOthers(SDL_Window* window);

// From now on, losing the connection to the display ends the process with
// exit code 0; called again after each library that puts in a handler of its own.
void EndWhenDisplayGoes();

// The pointer's place on the whole display, asked of the system (relative
// mouse mode reports no move to a place); false without a focused window.
bool PointerPlace(int& rootX, int& rootY);

} // namespace platform
