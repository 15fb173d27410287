// The preview ("/p"): the scene, reduced, drawn into a child window of the screen-saver host's window; app/ runs it in its mode loop.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime.h"
#include "platform/system.h"
#include "room/room.h"
#include "room/snowfall.h"

namespace preview {

// What the preview needs from start-up: the primary display's mode, DpiFactor
// and the command line's item after the switch, which names the host's window.
struct PreviewSettings {
    platform::DisplayMode desktop;
    double dpiFactor = 1.0;
    std::string hostArgument;
};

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

// Everything the running preview keeps, made by its set-up and handed to each pass.
struct PreviewState {
    room::RoomLayout layout; // the room from the surface's top; the clock where the scene puts it on the desktop
    room::FlakeField snow;
    room::SnowArea snowArea;
};

// The preview's window, whose timer paces it: one frame a tick.
constexpr int kPreviewWindow = 0;
constexpr int kPreviewFrameMilliseconds = 16;

// The preview as a mode: the mode loop (app/) calls SetUpPreview, then
// PreviewFrame on each tick of the window's timer (other messages are
// handled but draw nothing: pointer motion over the pane must not bring
// frames of its own, which would cost their drawing and speed the snow up),
// until a message ends it (the host's close request, the window's destruction - the host destroyed its window,
// and ours with it - or the system's request to end).
//
// Everything before the first pass: the host's window, the child window and
// its screen, the sprites, the clock, the calendar and the zooms. False (the
// mode then ends) when the argument names no window or the child window
// cannot be opened, as nothing could ever be shown.
bool SetUpPreview(platform::Runtime& rt, const PreviewSettings& settings, PreviewState& state);
// One frame: the surface cleared sky blue, the room drawn from its top, the flip.
void PreviewFrame(platform::Runtime& rt, PreviewState& state);

} // namespace preview
