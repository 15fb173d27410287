// The real backends of the runtime's facilities on Linux, and their release.
#pragma once

#include "platform/runtime.h"

namespace platform {

// Each returns the one process-wide backend, prepared on first use.
Screen& SdlScreenBackend();   // SDL2 renderer, sprites, drawing on sprites (platform/sdl/sdl_screen.cpp)
Input& SdlInputBackend();     // SDL2 keyboard and relative mouse (platform/sdl/sdl_screen.cpp)
Sound& SdlSoundBackend();     // SDL2 audio with our own mixer (platform/sdl/sdl_sound.cpp)
Windows& X11WindowsBackend(); // preview child window over Xlib (platform/x11/x11_windows.cpp)
Gadgets& GtkGadgetsBackend(); // dialog window and gadgets over GTK 3 (platform/gtk/gtk_gadgets.cpp)

// Release steps, in the order the orderly exit calls them. Each is safe to call
// when its facility was never used.
void ReleaseSounds();
void ReleaseInput();
void ReleaseScreens();
void ReleaseGadgets();
void ReleaseWindows();

} // namespace platform
