// The display's layout as the X server tells it: the screen's size and its monitors (RandR), read anew on each call.
#include "platform/x11/x11_layout.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace platform {

bool ReadDisplayLayout(Display* display, DisplayLayout& layout)
{
    layout.monitors.clear();
    const Window root = DefaultRootWindow(display);
    // The root window's geometry, asked of the server: Xlib's own figure of
    // the screen's size is only updated by the events of a change.
    Window parent = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, root, &parent, &x, &y, &w, &h, &border, &depth)) return false;
    layout.screenW = static_cast<int>(w);
    layout.screenH = static_cast<int>(h);

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) || major < 1 ||
        (major == 1 && minor < 5)) {
        return true;
    }
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    if (!monitors) return true;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        layout.monitors.push_back(MonitorArea{m.x, m.y, m.width, m.height, m.primary != 0});
    }
    XRRFreeMonitors(monitors);
    return true;
}

void CoveredSize(const DisplayLayout& layout, int& w, int& h)
{
    w = layout.screenW;
    h = layout.screenH;
    if (layout.monitors.empty()) return;
    const auto primary =
        std::find_if(layout.monitors.begin(), layout.monitors.end(), [](const MonitorArea& m) { return m.primary; });
    const MonitorArea& m = primary != layout.monitors.end() ? *primary : layout.monitors.front();
    w = std::max(0, std::min(m.x + m.w, layout.screenW) - std::max(m.x, 0));
    h = std::max(0, std::min(m.y + m.h, layout.screenH) - std::max(m.y, 0));
}

} // namespace platform
