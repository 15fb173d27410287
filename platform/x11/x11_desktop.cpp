// The system DPI and the desktop resolution factor, read from the X server's resource database.
#include "platform/system.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

int gDpi = 0;
double gResolutionFactor = 0.0;

// Xft.dpi from the X server's resource database; 96 when it is unset or
// unusable, as GTK and the browsers take it. The server's physical figure is
// never used: Xvfb reports 100, many monitors report nonsense.
int ReadDpi()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 96;
    int dpi = 0;
    XrmInitialize();
    if (const char* resources = XResourceManagerString(display)) {
        XrmDatabase db = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
            double v = std::atof(value.addr);
            if (v > 0.0 && v < 10000.0) dpi = static_cast<int>(std::nearbyint(v));
        }
        if (db) XrmDestroyDatabase(db);
    }
    XCloseDisplay(display);
    return dpi > 0 ? dpi : 96;
}

} // namespace

void PrepareDesktop()
{
    gDpi = ReadDpi();
    gResolutionFactor = gDpi / 96.0;
}

int SystemDpi()
{
    if (gDpi <= 0) PrepareDesktop();
    return gDpi;
}

double DesktopResolutionFactor()
{
    return gResolutionFactor;
}

} // namespace platform
