// Inside the SDL backend: the compositor's pixel work, fills, copies and blends into 32-bit pixels, and turned pictures.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace platform {

// The part of a and b in both, in out; false (out untouched) when they do
// not meet. SDL_IntersectRect without the call, for the loops over every
// rectangle and draw of a frame.
inline bool Intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out)
{
    const int x0 = a.x > b.x ? a.x : b.x, y0 = a.y > b.y ? a.y : b.y;
    const int x1 = a.x + a.w < b.x + b.w ? a.x + a.w : b.x + b.w;
    const int y1 = a.y + a.h < b.y + b.h ? a.y + a.h : b.y + b.h;
    if (x1 <= x0 || y1 <= y0 || a.w <= 0 || a.h <= 0 || b.w <= 0 || b.h <= 0) return false;
    out = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    return true;
}

// std::lround (halves away from zero) without the call into the library,
// for what is rounded at every draw: exact for |v| below 2^52.
inline long RoundHalfAway(double v)
{
    const auto whole = static_cast<long>(v); // toward zero
    const double part = v - static_cast<double>(whole);
    return part >= 0.5 ? whole + 1 : part <= -0.5 ? whole - 1 : whole;
}

// 32-bit pixels, blue, green, red and alpha (or unused) from the lowest byte
// up: a window's surface, a texture's pixels.
struct PixelPlane {
    std::uint8_t* pixels = nullptr;
    int pitch = 0; // bytes from one row to the next
    int w = 0, h = 0;

    std::uint32_t* Row(int y) const
    {
        return reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y) * pitch);
    }
};

// Read-only pixels of a picture: straight alpha, or premultiplied (a turned one).
struct PixelSource {
    const std::uint8_t* pixels = nullptr;
    int pitch = 0;
    int w = 0, h = 0;
    bool opaque = false; // every pixel: copied, not blended

    const std::uint32_t* Row(int y) const
    {
        return reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * pitch);
    }
};

// The rectangle r of to (inside it) in one colour (0xRRGGBB).
void FillPixels(const PixelPlane& to, const SDL_Rect& r, std::uint32_t rgb);
// The part r of to (inside it) from from drawn with its top-left corner at
// (x, y) of to, unscaled: copied when from is opaque, else blended by its
// straight alpha, as SDL's blits blend.
void BlendStraight(const PixelPlane& to, const SDL_Rect& r, const PixelSource& from, int x, int y);
// The same for premultiplied pixels (a turned picture).
void BlendPremultiplied(const PixelPlane& to, const SDL_Rect& r, const PixelSource& from, int x, int y);
// The part r of to from from scaled to dst (bilinear when linear, else
// nearest), blended by its straight alpha.
void BlendScaled(const PixelPlane& to, const SDL_Rect& r, const PixelSource& from, const SDL_Rect& dst, bool linear);

// A picture turned: premultiplied pixels in the tightest box that holds
// every pixel not wholly transparent, placed relative to the top-left corner
// of the box the picture was drawn to.
struct TurnedPixels {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<std::uint32_t> pixels; // w x h

    PixelSource Source() const
    {
        return PixelSource{reinterpret_cast<const std::uint8_t*>(pixels.data()), w * 4, w, h, false};
    }
};

// from scaled to dw x dh and turned clockwise by angle degrees about the
// centre of that box, sampled bilinear (premultiplied) or nearest.
void TurnPixels(const PixelSource& from, int dw, int dh, double angle, bool linear, TurnedPixels& out);

} // namespace platform
