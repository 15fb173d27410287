// Asks a window to close the way a window manager does: a WM_DELETE_WINDOW client message.
#pragma once

#include <X11/Xlib.h>

namespace hv::test {

// Sends the WM_PROTOCOLS / WM_DELETE_WINDOW message to the window and flushes.
// False when the message could not be sent.
bool SendCloseRequest(Display* display, Window window);

} // namespace hv::test
