// The compositor's pixel work: fills, copies and blends into 32-bit pixels, and pictures turned into premultiplied boxes.
#include "platform/sdl/sdl_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;

// r cut to the box of w x h at (x, y); empty when they do not meet.
SDL_Rect Within(const SDL_Rect& r, int x, int y, int w, int h)
{
    const SDL_Rect box{x, y, w, h};
    SDL_Rect inside{0, 0, 0, 0};
    if (!Intersect(r, box, inside)) return SDL_Rect{0, 0, 0, 0};
    return inside;
}

// A straight-alpha pixel over another, as SDL's own blits blend (a channel
// moves a / 256 of the way to the source's).
inline std::uint32_t OverStraight(std::uint32_t d, std::uint32_t s)
{
    const std::uint32_t a = s >> 24;
    if (a == 255) return s;
    if (a == 0) return d;
    std::uint32_t rb = d & 0xFF00FFu, g = d & 0xFF00u;
    rb = (rb + (((s & 0xFF00FFu) - rb) * a >> 8)) & 0xFF00FFu;
    g = (g + (((s & 0xFF00u) - g) * a >> 8)) & 0xFF00u;
    return rb | g | 0xFF000000u;
}

// A premultiplied pixel over another: no channel can pass 255.
inline std::uint32_t OverPremultiplied(std::uint32_t d, std::uint32_t s)
{
    const std::uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    const std::uint32_t k = 256 - a;
    const std::uint32_t rb = ((d & 0xFF00FFu) * k >> 8) & 0xFF00FFu;
    const std::uint32_t g = ((d & 0xFF00u) * k >> 8) & 0xFF00u;
    return ((s & 0xFFFFFFu) + rb + g) | 0xFF000000u;
}

std::uint32_t Premultiplied(std::uint32_t p)
{
    const std::uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    const std::uint32_t b = ((p & 0xFFu) * a + 127) / 255;
    const std::uint32_t g = ((p >> 8 & 0xFFu) * a + 127) / 255;
    const std::uint32_t r = ((p >> 16 & 0xFFu) * a + 127) / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

std::uint32_t Texel(const PixelSource& f, int x, int y)
{
    if (x < 0 || y < 0 || x >= f.w || y >= f.h) return 0;
    return f.Row(y)[x];
}

// Four pixels weighed (weights of 65,536 in all), channel by channel.
std::uint32_t Weighed(const std::uint32_t (&p)[4], const std::uint32_t (&w)[4])
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t sum = 32768;
        for (int i = 0; i < 4; ++i) sum += (p[i] >> shift & 0xFFu) * w[i];
        out |= (sum >> 16) << shift;
    }
    return out;
}

// The picture at (u, v) in pixel centres, bilinear; premultiplied when
// premultiply is set (outside it, transparent), else straight.
std::uint32_t SampleLinear(const PixelSource& f, double u, double v, bool premultiply)
{
    const double fu = std::floor(u), fv = std::floor(v);
    const int x = static_cast<int>(fu), y = static_cast<int>(fv);
    if (x < -1 || y < -1 || x >= f.w || y >= f.h) return 0;
    const auto fx = static_cast<std::uint32_t>((u - fu) * 256.0);
    const auto fy = static_cast<std::uint32_t>((v - fv) * 256.0);
    std::uint32_t p[4] = {Texel(f, x, y), Texel(f, x + 1, y), Texel(f, x, y + 1), Texel(f, x + 1, y + 1)};
    if (premultiply) {
        for (std::uint32_t& one : p) one = Premultiplied(one);
    }
    const std::uint32_t w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    return Weighed(p, w);
}

} // namespace

void FillPixels(const PixelPlane& to, const SDL_Rect& r, std::uint32_t rgb)
{
    const SDL_Rect in = Within(r, 0, 0, to.w, to.h);
    const std::uint32_t value = rgb | 0xFF000000u;
    for (int y = in.y; y < in.y + in.h; ++y) std::fill_n(to.Row(y) + in.x, in.w, value);
}

void BlendStraight(const PixelPlane& to, const SDL_Rect& r, const PixelSource& from, int x, int y)
{
    const SDL_Rect in = Within(Within(r, 0, 0, to.w, to.h), x, y, from.w, from.h);
    for (int row = in.y; row < in.y + in.h; ++row) {
        std::uint32_t* d = to.Row(row) + in.x;
        const std::uint32_t* s = from.Row(row - y) + (in.x - x);
        if (from.opaque) {
            std::memcpy(d, s, static_cast<std::size_t>(in.w) * 4);
            continue;
        }
        for (int i = 0; i < in.w; ++i) d[i] = OverStraight(d[i], s[i]);
    }
}

void BlendPremultiplied(const PixelPlane& to, const SDL_Rect& r, const PixelSource& from, int x, int y)
{
    const SDL_Rect in = Within(Within(r, 0, 0, to.w, to.h), x, y, from.w, from.h);
    for (int row = in.y; row < in.y + in.h; ++row) {
        std::uint32_t* d = to.Row(row) + in.x;
        const std::uint32_t* s = from.Row(row - y) + (in.x - x);
        for (int i = 0; i < in.w; ++i) d[i] = OverPremultiplied(d[i], s[i]);
    }
}

void BlendScaled(const PixelPlane& to, const SDL_Rect& r, const PixelSource& from, const SDL_Rect& dst, bool linear)
{
    const SDL_Rect in = Within(Within(r, 0, 0, to.w, to.h), dst.x, dst.y, dst.w, dst.h);
    if (from.w <= 0 || from.h <= 0) return;
    const double sx = static_cast<double>(from.w) / dst.w, sy = static_cast<double>(from.h) / dst.h;
    for (int row = in.y; row < in.y + in.h; ++row) {
        std::uint32_t* d = to.Row(row);
        const double v = (row - dst.y + 0.5) * sy;
        for (int col = in.x; col < in.x + in.w; ++col) {
            const double u = (col - dst.x + 0.5) * sx;
            std::uint32_t s = 0;
            if (linear) {
                // Inside the picture: its edge pixels reach to its border.
                s = SampleLinear(from, std::clamp(u - 0.5, 0.0, from.w - 1.0), std::clamp(v - 0.5, 0.0, from.h - 1.0),
                                 false);
            } else {
                s = Texel(from, std::min(from.w - 1, static_cast<int>(u)), std::min(from.h - 1, static_cast<int>(v)));
            }
            d[col] = from.opaque ? s : OverStraight(d[col], s);
        }
    }
}

void TurnPixels(const PixelSource& from, int dw, int dh, double angle, bool linear, TurnedPixels& out)
{
    const double cx = dw / 2.0, cy = dh / 2.0;
    const double reach = std::sqrt(static_cast<double>(dw) * dw + static_cast<double>(dh) * dh) / 2.0 + 1.0;
    const int x0 = static_cast<int>(std::floor(cx - reach)), y0 = static_cast<int>(std::floor(cy - reach));
    const int w = static_cast<int>(std::ceil(cx + reach)) - x0, h = static_cast<int>(std::ceil(cy + reach)) - y0;
    const double turn = angle * kPi / 180.0, c = std::cos(turn), s = std::sin(turn);
    const double sx = static_cast<double>(from.w) / dw, sy = static_cast<double>(from.h) / dh;
    std::vector<std::uint32_t> all(static_cast<std::size_t>(w) * h, 0);
    int left = w, right = -1, top = h, bottom = -1;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // Each pixel of the turned box from the picture's point that turns onto its centre.
            const double dx = x0 + i + 0.5 - cx, dy = y0 + j + 0.5 - cy;
            const double u = (c * dx + s * dy + cx) * sx, v = (-s * dx + c * dy + cy) * sy;
            const std::uint32_t p = linear ? SampleLinear(from, u - 0.5, v - 0.5, true)
                                           : Premultiplied(Texel(from, static_cast<int>(std::floor(u)),
                                                                 static_cast<int>(std::floor(v))));
            if ((p >> 24) == 0) continue;
            all[static_cast<std::size_t>(j) * w + i] = p;
            left = std::min(left, i), right = std::max(right, i), top = std::min(top, j), bottom = std::max(bottom, j);
        }
    }
    out = TurnedPixels{};
    if (right < 0) return;
    out.x = x0 + left, out.y = y0 + top, out.w = right - left + 1, out.h = bottom - top + 1;
    out.pixels.resize(static_cast<std::size_t>(out.w) * out.h);
    for (int j = 0; j < out.h; ++j) {
        std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(top + j) * w + left, out.w,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(j) * out.w);
    }
}

} // namespace platform
