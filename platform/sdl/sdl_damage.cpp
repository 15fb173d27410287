// The damaged rectangles between two frames of sprite draws: what changed, and where.
#include "platform/sdl/sdl_damage.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace platform {

namespace {

bool SameDraw(const DrawRecord& a, const DrawRecord& b)
{
    return a.picture == b.picture && a.version == b.version && a.texture == b.texture && a.dst.x == b.dst.x &&
           a.dst.y == b.dst.y && a.dst.w == b.dst.w && a.dst.h == b.dst.h && a.angle == b.angle;
}

bool Empty(const SDL_Rect& r)
{
    return r.w <= 0 || r.h <= 0;
}

bool Touch(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b)
{
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

long Area(const SDL_Rect& r)
{
    return static_cast<long>(r.w) * r.h;
}

// Merges rectangles that overlap or touch until none do.
void Merge(std::vector<SDL_Rect>& rects)
{
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            for (std::size_t j = i + 1; j < rects.size();) {
                if (Touch(rects[i], rects[j])) {
                    rects[i] = Union(rects[i], rects[j]);
                    rects[j] = rects.back();
                    rects.pop_back();
                    merged = true;
                } else {
                    ++j;
                }
            }
        }
    }
}

} // namespace

SDL_Rect DrawBounds(const SDL_Rect& dst, double angle, int w, int h)
{
    SDL_Rect box = dst;
    if (angle != 0.0) {
        const double cx = dst.x + dst.w / 2.0;
        const double cy = dst.y + dst.h / 2.0;
        const double reach = std::sqrt(static_cast<double>(dst.w) * dst.w + static_cast<double>(dst.h) * dst.h) / 2.0;
        const int x0 = static_cast<int>(std::floor(cx - reach)) - 2;
        const int y0 = static_cast<int>(std::floor(cy - reach)) - 2;
        const int x1 = static_cast<int>(std::ceil(cx + reach)) + 2;
        const int y1 = static_cast<int>(std::ceil(cy + reach)) + 2;
        box = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    } else {
        // A copy without turning covers its own box, a pixel of margin kept all the same.
        box = SDL_Rect{dst.x - 1, dst.y - 1, dst.w + 2, dst.h + 2};
    }
    const SDL_Rect screen{0, 0, w, h};
    SDL_Rect clipped{0, 0, 0, 0};
    if (!SDL_IntersectRect(&box, &screen, &clipped)) return SDL_Rect{0, 0, 0, 0};
    return clipped;
}

std::vector<SDL_Rect> DamagedRects(const FrameRecord& before, const FrameRecord& after, int w, int h)
{
    const SDL_Rect whole{0, 0, w, h};
    if (w <= 0 || h <= 0) return {};
    if (!before.cleared || !after.cleared || before.clear.r != after.clear.r || before.clear.g != after.clear.g ||
        before.clear.b != after.clear.b) {
        return {whole};
    }

    std::map<std::pair<int, int>, std::size_t> earlier;
    for (std::size_t i = 0; i < before.draws.size(); ++i) {
        earlier[{before.draws[i].sprite, before.draws[i].occurrence}] = i;
    }
    std::vector<bool> beforeKept(before.draws.size(), false);
    std::vector<SDL_Rect> rects;
    // The unchanged draws, in this frame's order, as indices into the last one.
    std::vector<std::size_t> keptOrder;
    for (const DrawRecord& d : after.draws) {
        auto found = earlier.find({d.sprite, d.occurrence});
        if (found != earlier.end() && SameDraw(before.draws[found->second], d)) {
            beforeKept[found->second] = true;
            keptOrder.push_back(found->second);
        } else if (!Empty(d.bounds)) {
            rects.push_back(d.bounds);
        }
    }
    // Unchanged draws that changed places with each other would change the
    // pixels where they overlap: the whole screen is composed again.
    if (!std::is_sorted(keptOrder.begin(), keptOrder.end())) return {whole};
    for (std::size_t i = 0; i < before.draws.size(); ++i) {
        if (!beforeKept[i] && !Empty(before.draws[i].bounds)) rects.push_back(before.draws[i].bounds);
    }
    Merge(rects);
    long area = 0;
    for (const SDL_Rect& r : rects) area += Area(r);
    if (area * 10 > Area(whole) * 6) return {whole};
    return rects;
}

} // namespace platform
