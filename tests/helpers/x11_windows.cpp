// Small Xlib steps the display tests share: a close request as a window manager sends it, a window's first child.
#include "helpers/x11_windows.h"

namespace hv::test {

bool SendCloseRequest(Display* display, Window window)
{
    if (display == nullptr || window == 0) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return sent != 0;
}

Window FirstChild(Display* display, Window parent)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    Window child = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) && count > 0) child = children[0];
    if (children) XFree(children);
    return child;
}

} // namespace hv::test
