// The display's layout as the X server tells it: the screen's size and its monitors (RandR), read anew on each call.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace platform {

struct MonitorArea {
    int x = 0, y = 0, w = 0, h = 0;
    bool primary = false;
};

struct DisplayLayout {
    int screenW = 0, screenH = 0;
    // The active monitors, as RandR lists them; none without RandR 1.5, or
    // when no output shows the screen (its size set on a server whose only
    // output cannot follow).
    std::vector<MonitorArea> monitors;
};

// Reads the layout from the server (two round trips); false when the
// screen's size cannot be read.
bool ReadDisplayLayout(Display* display, DisplayLayout& layout);

// The size of the area the full-screen scene covers: the primary monitor,
// else the first, within the screen; the whole screen when no monitor is
// active.
void CoveredSize(const DisplayLayout& layout, int& w, int& h);

} // namespace platform
