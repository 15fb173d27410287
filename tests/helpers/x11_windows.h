// Small Xlib steps the display tests share: a close request as a window manager sends it, a window's first child.
#pragma once

#include <X11/Xlib.h>

namespace hv::test {

// Sends the WM_PROTOCOLS / WM_DELETE_WINDOW message to the window and flushes.
// False when the message could not be sent.
bool SendCloseRequest(Display* display, Window window);

// The first child of the window, 0 when it has none.
Window FirstChild(Display* display, Window parent);

} // namespace hv::test
