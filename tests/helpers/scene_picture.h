// Test helper: what the scene looks like on the display, read back and compared with the room art.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace hv::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Sum of the absolute differences of the three channels.
int Distance(const Rgb& a, const Rgb& b);

struct Picture {
    int w = 0, h = 0;
    std::vector<Rgb> pixels;
    const Rgb& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x]; }
};

// The area of the screen at (x, y), w x h, as shown (child windows included).
Picture GrabScreen(Display* display, int x, int y, int w, int h);

// The night backdrop with a room frame ("RoomFrameA.png" or "RoomFrameB.png")
// over it, scaled to w x h: what the scene's band shows, less the clock,
// calendar and snow. Empty when ImageMagick could not make it.
Picture RoomReference(const char* roomFrame, int w, int h);

// Mean difference per pixel between the part of grab whose top-left corner
// is (x, y) and reference; the reference is shifted right by shiftX pixels
// (to see how far off a misplaced picture would be).
double MeanDifference(const Picture& grab, int x, int y, const Picture& reference, int shiftX = 0);

// How the scene fills a window of w x h: the band is w wide and w / 2 high,
// its top at (h - w / 2) / 2, black above and below.
struct Band {
    int top = 0;
    int height = 0;
};
Band SceneBand(int w, int h);

// Whether the scene's band in that area shows the room: close to one of the
// two room frames, and far from the art shifted by a tenth of the width.
// what is filled with the figures found, for failure messages.
bool ShowsTheRoom(Display* display, int x, int y, int w, int h, std::string& what);

} // namespace hv::test
