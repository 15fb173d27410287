// Inside the X11 side of SDL's windows: the X window behind an SDL window.
#pragma once

#include <X11/Xlib.h>

struct SDL_Window;

namespace platform {

// The X connection (SDL's own) and window behind an SDL window; false when
// it is no X11 window.
bool X11WindowOf(SDL_Window* window, Display*& display, Window& id);

} // namespace platform
