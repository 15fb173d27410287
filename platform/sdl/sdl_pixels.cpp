// The compositor's pixel work: fills, copies and blends into 32-bit pixels, and pictures turned into premultiplied boxes.
#include "platform/sdl/sdl_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A straight-alpha pixel over another: each channel s * a + d * (256 - a),
// a 0 to 256 (255 taken as 256, so that an opaque pixel is copied); within
// a shade of SDL's own blits.
inline std::uint32_t OverStraight(std::uint32_t d, std::uint32_t s)
{
    std::uint32_t a = s >> 24;
    if (a == 255) return s;
    if (a == 0) return d;
    a += a >> 7;
    const std::uint32_t k = 256 - a;
    const std::uint32_t rb = (((s & 0xFF00FFu) * a + (d & 0xFF00FFu) * k) >> 8) & 0xFF00FFu;
    const std::uint32_t g = (((s & 0xFF00u) * a + (d & 0xFF00u) * k) >> 8) & 0xFF00u;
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

#if defined(__SSE2__)
// Four pixels at once, as the one-pixel forms above compute them.
struct FourPixels {
    __m128i zero = _mm_setzero_si128();
    __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));

    // The weight of each pixel in all four 16-bit lanes of its channels.
    static void Spread(__m128i w, __m128i& low, __m128i& high)
    {
        w = _mm_or_si128(w, _mm_slli_epi32(w, 16));
        low = _mm_unpacklo_epi32(w, w);
        high = _mm_unpackhi_epi32(w, w);
    }

    void Straight(std::uint32_t* d, const std::uint32_t* s) const
    {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i a = _mm_srli_epi32(src, 24);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) return;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_set1_epi32(255))) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), src);
            return;
        }
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        a = _mm_add_epi32(a, _mm_srli_epi32(a, 7));
        __m128i aLow, aHigh;
        Spread(a, aLow, aHigh);
        const __m128i full = _mm_set1_epi16(256);
        const __m128i low =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(src, zero), aLow),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), _mm_sub_epi16(full, aLow))),
                           8);
        const __m128i high =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(src, zero), aHigh),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), _mm_sub_epi16(full, aHigh))),
                           8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_packus_epi16(low, high), opaque));
    }

    void Premultiplied(std::uint32_t* d, const std::uint32_t* s) const
    {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i a = _mm_srli_epi32(src, 24);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) return;
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        __m128i kLow, kHigh;
        Spread(_mm_sub_epi32(_mm_set1_epi32(256), a), kLow, kHigh);
        const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(src, zero),
                                          _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), kLow), 8));
        const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(src, zero),
                                           _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), kHigh), 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_packus_epi16(low, high), opaque));
    }
};
#endif

// One row of n pixels over another, straight or premultiplied.
template <bool kPremultiplied>
void OverRow(std::uint32_t* d, const std::uint32_t* s, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const FourPixels four;
    for (; i + 4 <= n; i += 4) {
        if (kPremultiplied) {
            four.Premultiplied(d + i, s + i);
        } else {
            four.Straight(d + i, s + i);
        }
    }
#endif
    for (; i < n; ++i) d[i] = kPremultiplied ? OverPremultiplied(d[i], s[i]) : OverStraight(d[i], s[i]);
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
        OverRow<false>(d, s, in.w);
    }
}

void BlendPremultiplied(const PixelPlane& to, const SDL_Rect& r, const PixelSource& from, int x, int y)
{
    const SDL_Rect in = Within(Within(r, 0, 0, to.w, to.h), x, y, from.w, from.h);
    for (int row = in.y; row < in.y + in.h; ++row) {
        std::uint32_t* d = to.Row(row) + in.x;
        const std::uint32_t* s = from.Row(row - y) + (in.x - x);
        OverRow<true>(d, s, in.w);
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

namespace {

// The picture premultiplied, with a transparent border of one pixel: what
// the turn samples, without a test at each of its pixels.
struct Bordered {
    int w = 0, h = 0; // with the border
    std::vector<std::uint32_t> pixels;

    explicit Bordered(const PixelSource& from)
        : w(from.w + 2), h(from.h + 2), pixels(static_cast<std::size_t>(w) * h, 0)
    {
        for (int y = 0; y < from.h; ++y) {
            const std::uint32_t* row = from.Row(y);
            std::uint32_t* to = pixels.data() + static_cast<std::size_t>(y + 1) * w + 1;
            for (int x = 0; x < from.w; ++x) to[x] = Premultiplied(row[x]);
        }
    }

    // At (u, v) in the picture's texel coordinates, (0, 0) its first pixel's
    // centre; inside [-1, w - 2) x [-1, h - 2).
    std::uint32_t Linear(double u, double v) const
    {
        const double fu = std::floor(u), fv = std::floor(v);
        const auto fx = static_cast<std::uint32_t>((u - fu) * 256.0), fy = static_cast<std::uint32_t>((v - fv) * 256.0);
        const std::uint32_t* p =
            pixels.data() + static_cast<std::ptrdiff_t>(fv + 1) * w + static_cast<std::ptrdiff_t>(fu + 1);
#if defined(__SSE2__)
        return WeighedFour(p, p + w, fx, fy);
#else
        const std::uint32_t four[4] = {p[0], p[1], p[w], p[w + 1]};
        const std::uint32_t weights[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
        return Weighed(four, weights);
#endif
    }

#if defined(__SSE2__)
    // Weighed for two pixels of a row over the two below them, all channels
    // at once: each row weighed across (fx of 256), then the rows (fy of
    // 256), which sums the same products, so the result is the same.
    static std::uint32_t WeighedFour(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t fx,
                                     std::uint32_t fy)
    {
        const __m128i zero = _mm_setzero_si128();
        const auto a = static_cast<short>(fx), b = static_cast<short>(256 - fx);
        const __m128i across = _mm_set_epi16(a, a, a, a, b, b, b, b);
        // A channel of a row: at most 255 x 256, within 16 bits unsigned.
        auto row = [&](const std::uint32_t* p) {
            const __m128i both =
                _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero), across);
            return _mm_add_epi16(both, _mm_srli_si128(both, 8));
        };
        // A row's channels times its weight, in 32 bits.
        auto down = [](__m128i r, std::uint32_t weight) {
            const __m128i k = _mm_set1_epi16(static_cast<short>(weight));
            return _mm_unpacklo_epi16(_mm_mullo_epi16(r, k), _mm_mulhi_epu16(r, k));
        };
        __m128i sum =
            _mm_add_epi32(_mm_add_epi32(down(row(top), 256 - fy), down(row(bottom), fy)), _mm_set1_epi32(32768));
        sum = _mm_srli_epi32(sum, 16);
        sum = _mm_packs_epi32(sum, sum);
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    }
#endif
};

} // namespace

void TurnPixels(const PixelSource& from, int dw, int dh, double angle, bool linear, TurnedPixels& out)
{
    out = TurnedPixels{};
    if (from.w <= 0 || from.h <= 0 || dw <= 0 || dh <= 0) return;
    const double cx = dw / 2.0, cy = dh / 2.0;
    const double reach = std::sqrt(static_cast<double>(dw) * dw + static_cast<double>(dh) * dh) / 2.0 + 1.0;
    const int x0 = static_cast<int>(std::floor(cx - reach)), y0 = static_cast<int>(std::floor(cy - reach));
    const int w = static_cast<int>(std::ceil(cx + reach)) - x0, h = static_cast<int>(std::ceil(cy + reach)) - y0;
    const double turn = angle * kPi / 180.0, c = std::cos(turn), s = std::sin(turn);
    const double sx = static_cast<double>(from.w) / dw, sy = static_cast<double>(from.h) / dh;
    const Bordered source(from);
    std::vector<std::uint32_t> all(static_cast<std::size_t>(w) * h, 0);
    int left = w, right = -1, top = h, bottom = -1;
    for (int j = 0; j < h; ++j) {
        // Each pixel of the turned box from the picture's point that turns
        // onto its centre, stepping along the row.
        const double dx = x0 + 0.5 - cx, dy = y0 + j + 0.5 - cy;
        double u = (c * dx + s * dy + cx) * sx, v = (-s * dx + c * dy + cy) * sy;
        for (int i = 0; i < w; ++i, u += c * sx, v -= s * sy) {
            std::uint32_t p = 0;
            if (linear) {
                if (u - 0.5 < -1.0 || v - 0.5 < -1.0 || u - 0.5 >= from.w || v - 0.5 >= from.h) continue;
                p = source.Linear(u - 0.5, v - 0.5);
            } else {
                if (u < 0.0 || v < 0.0 || u >= from.w || v >= from.h) continue;
                p = source
                        .pixels[static_cast<std::size_t>(static_cast<int>(v) + 1) * source.w + static_cast<int>(u) + 1];
            }
            if ((p >> 24) == 0) continue;
            all[static_cast<std::size_t>(j) * w + i] = p;
            left = std::min(left, i), right = std::max(right, i), top = std::min(top, j), bottom = std::max(bottom, j);
        }
    }
    if (right < 0) return;
    out.x = x0 + left, out.y = y0 + top, out.w = right - left + 1, out.h = bottom - top + 1;
    out.pixels.resize(static_cast<std::size_t>(out.w) * out.h);
    for (int j = 0; j < out.h; ++j) {
        std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(top + j) * w + left, out.w,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(j) * out.w);
    }
}

} // namespace platform
