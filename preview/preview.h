// The preview ("/p"): the scene, reduced, drawn into a child window of the screen-saver host's window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows.h"

namespace preview {

// The host's window handle from the second command-line argument: the low
// 32 bits of the number the text starts with (decimal, "$" hexadecimal,
// "%" binary, optional sign, leading blanks and tabs skipped; 0 without digits).
std::uint32_t HostWindowHandle(const std::string& argument);

// A window's place and size in logical units (1/96 inch).
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};
// The preview window for a host client area of right x bottom pixels: the
// host's full width, 16:9, centred vertically, in logical units for the
// given DpiFactor.
WindowGeometry PreviewWindowGeometry(int right, int bottom, double dpiFactor);

// The drawing surface for a desktop of w x h pixels: 110 wider and 55 lower.
struct SurfaceSize {
    int w = 0;
    int h = 0;
};
SurfaceSize PreviewSurfaceSize(int desktopWidth, int desktopHeight);

// Where the clock stands on the surface: the face's top-left corner, the x of
// every hand's top-left corner and the y on which the hands' centres lie.
struct ClockPlacement {
    int faceX = 0;
    int faceY = 0;
    int handX = 0;
    int handPivotY = 0;
};
// The placement of the running preview, worked out by its set-up.
const ClockPlacement& Placement();

// Month and day of the month (no weekday) onto both room frames, once.
void PaintPreviewCalendar();

// Everything before the first pass: the host's window, the child window and
// its screen, the sprites, the clock, the calendar, the timer and the zooms.
// Ends the process (exit code 0) when the argument names no window or the
// child window cannot be opened, as nothing could ever be shown.
void SetUpPreview();
// One pass: clear, wait for the next window message, draw, flip.
void PreviewPass();

// The preview window's callback: a close request ends the process; so do the
// window's destruction (the host destroyed its window) and the system's
// request to end. Everything else goes to the runtime's default handling.
std::intptr_t PreviewWindowCallback(platform::WindowHandle window, int message, std::uintptr_t wParam,
                                    std::intptr_t lParam);

// Releases the runtime and ends the process with exit code 0.
[[noreturn]] void EndPreview();

// The whole "/p" mode; never returns.
[[noreturn]] void RunPreview();

} // namespace preview
