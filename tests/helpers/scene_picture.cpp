// Test helper: what the scene looks like on the display, read back and compared with the room art.
#include "helpers/scene_picture.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace hv::test {

int Distance(const Rgb& a, const Rgb& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

Picture GrabScreen(Display* display, int x, int y, int w, int h)
{
    Picture p;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return p;
    p.w = w;
    p.h = h;
    p.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const unsigned long v = XGetPixel(image, col, row);
            p.pixels[static_cast<std::size_t>(row) * w + col] =
                Rgb{static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255)};
        }
    }
    XDestroyImage(image);
    return p;
}

Picture RoomReference(const char* roomFrame, int w, int h)
{
    Picture p;
    const std::string images = std::string(HV_SOURCE_DIR) + "/assets/images/";
    const std::string command = "convert '" + images + "NightBackdrop.png' '" + images + roomFrame +
                                "' -composite -resize " + std::to_string(w) + "x" + std::to_string(h) +
                                "! -depth 8 rgb:-";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return p;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * h * 3);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), pipe);
    ::pclose(pipe);
    if (got != bytes.size()) return p;
    p.w = w;
    p.h = h;
    for (std::size_t i = 0; i < bytes.size(); i += 3) p.pixels.push_back(Rgb{bytes[i], bytes[i + 1], bytes[i + 2]});
    return p;
}

double MeanDifference(const Picture& grab, int x, int y, const Picture& reference, int shiftX)
{
    double sum = 0;
    long count = 0;
    for (int row = 0; row < reference.h; ++row) {
        const int gy = y + row;
        if (gy < 0 || gy >= grab.h) continue;
        for (int col = 0; col < reference.w; ++col) {
            const int gx = x + col;
            if (gx < 0 || gx >= grab.w) continue;
            const int rx = std::min(reference.w - 1, std::max(0, col + shiftX));
            sum += Distance(grab.At(gx, gy), reference.At(rx, row));
            ++count;
        }
    }
    return count > 0 ? sum / count : 1e9;
}

Band SceneBand(int w, int h)
{
    return Band{(h - w / 2) / 2, w / 2};
}

bool ShowsTheRoom(Display* display, int x, int y, int w, int h, std::string& what)
{
    const Picture grab = GrabScreen(display, x, y, w, h);
    const Band band = SceneBand(w, h);
    const Picture a = RoomReference("RoomFrameA.png", w, band.height);
    const Picture b = RoomReference("RoomFrameB.png", w, band.height);
    if (grab.pixels.empty() || a.pixels.empty() || b.pixels.empty()) {
        what = "no picture";
        return false;
    }
    const double close = std::min(MeanDifference(grab, 0, band.top, a), MeanDifference(grab, 0, band.top, b));
    const double shifted = MeanDifference(grab, 0, band.top, a, w / 10);
    // Black above and below the band.
    int lit = 0;
    for (int row = 0; row < h; ++row) {
        if (row >= band.top && row < band.top + band.height) continue;
        for (int col = 0; col < w; col += 7) lit += Distance(grab.At(col, row), Rgb{}) > 30;
    }
    what = "mean difference " + std::to_string(close) + ", shifted " + std::to_string(shifted) + ", lit outside " +
           std::to_string(lit);
    return close < 25.0 && shifted > 2 * close && lit == 0;
}

} // namespace hv::test
