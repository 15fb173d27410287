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

std::shared_ptr<const TileMap> MapTiles(const SDL_Surface* surface)
{
    auto map = std::make_shared<TileMap>();
    if (!surface || surface->format->BytesPerPixel != 4) return nullptr;
    const int t = TileMap::kTile;
    map->width = surface->w;
    map->height = surface->h;
    map->columns = (surface->w + t - 1) / t;
    map->rows = (surface->h + t - 1) / t;
    map->hashes.assign(static_cast<std::size_t>(map->columns) * map->rows, 1469598103934665603ull);
    map->opaqueTiles.assign(map->hashes.size(), 1);
    map->clearTiles.assign(map->hashes.size(), 1);
    map->opaque = true;
    // Row by row, each tile's part of the row at once: its hash and the
    // alpha of all and of any of its pixels kept in registers.
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                                 static_cast<std::size_t>(y) * surface->pitch);
        const std::size_t tileRow = static_cast<std::size_t>(y / t) * map->columns;
        for (int c = 0; c < map->columns; ++c) {
            const std::size_t i = tileRow + c;
            const int end = std::min(surface->w, (c + 1) * t);
            std::uint64_t hash = map->hashes[i];
            std::uint32_t all = 0xFFFFFFFFu, any = 0;
            for (int x = c * t; x < end; ++x) {
                hash = (hash ^ row[x]) * 1099511628211ull;
                all &= row[x];
                any |= row[x];
            }
            map->hashes[i] = hash;
            if ((all >> 24) != 255) {
                map->opaqueTiles[i] = 0;
                map->opaque = false;
            }
            if ((any >> 24) != 0) map->clearTiles[i] = 0;
        }
    }
    return map;
}

bool Tiled(const DrawRecord& d)
{
    return d.tiles && d.angle == 0.0 && d.tiles->width == d.dst.w && d.tiles->height == d.dst.h;
}

namespace {

// The columns and rows of the draw's tiles that the part inside of its box touches.
struct TileSpan {
    int c0, c1, r0, r1;
};

TileSpan TilesUnder(const SDL_Rect& inside, const DrawRecord& d)
{
    const int t = TileMap::kTile;
    return TileSpan{(inside.x - d.dst.x) / t, (inside.x + inside.w - 1 - d.dst.x) / t, (inside.y - d.dst.y) / t,
                    (inside.y + inside.h - 1 - d.dst.y) / t};
}

} // namespace

SDL_Rect Uncovered(const SDL_Rect& r, const DrawRecord& d)
{
    SDL_Rect inside{0, 0, 0, 0};
    if (!SDL_IntersectRect(&r, &d.dst, &inside)) return r;
    const TileMap& m = *d.tiles;
    const int t = TileMap::kTile;
    const TileSpan span = TilesUnder(inside, d);
    bool any = false;
    SDL_Rect open{0, 0, 0, 0};
    for (int row = span.r0; row <= span.r1; ++row) {
        for (int col = span.c0; col <= span.c1; ++col) {
            if (m.opaqueTiles[static_cast<std::size_t>(row) * m.columns + col]) continue;
            const SDL_Rect tile{d.dst.x + col * t, d.dst.y + row * t, t, t};
            open = any ? Union(open, tile) : tile;
            any = true;
        }
    }
    // What reaches out of the draw's box is not covered there: r stays whole.
    if (inside.x != r.x || inside.y != r.y || inside.w != r.w || inside.h != r.h) return r;
    if (!any) return SDL_Rect{0, 0, 0, 0};
    SDL_Rect clipped{0, 0, 0, 0};
    SDL_IntersectRect(&open, &r, &clipped);
    return clipped;
}

bool Unseen(const SDL_Rect& r, const DrawRecord& d)
{
    SDL_Rect inside{0, 0, 0, 0};
    if (!SDL_IntersectRect(&r, &d.dst, &inside)) return true;
    const TileMap& m = *d.tiles;
    const TileSpan span = TilesUnder(inside, d);
    for (int row = span.r0; row <= span.r1; ++row) {
        for (int col = span.c0; col <= span.c1; ++col) {
            if (!m.clearTiles[static_cast<std::size_t>(row) * m.columns + col]) return false;
        }
    }
    return true;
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
    const std::size_t none = static_cast<std::size_t>(-1);
    // For each draw of either frame: the index of the same draw in the other
    // frame when it is unchanged, else none.
    std::vector<std::size_t> afterTwin(after.draws.size(), none), beforeTwin(before.draws.size(), none);
    std::vector<std::size_t> keptOrder;
    for (std::size_t k = 0; k < after.draws.size(); ++k) {
        const DrawRecord& d = after.draws[k];
        auto found = earlier.find({d.sprite, d.occurrence});
        if (found != earlier.end() && SameDraw(before.draws[found->second], d)) {
            afterTwin[k] = found->second;
            beforeTwin[found->second] = k;
            keptOrder.push_back(found->second);
        }
    }
    // Unchanged draws that changed places with each other would change the
    // pixels where they overlap: the whole screen is composed again.
    if (!std::is_sorted(keptOrder.begin(), keptOrder.end())) return {whole};

    // How many unchanged draws come before each draw of a frame.
    auto keptBefore = [none](const std::vector<std::size_t>& twins) {
        std::vector<std::size_t> count(twins.size(), 0);
        std::size_t n = 0;
        for (std::size_t i = 0; i < twins.size(); ++i) {
            count[i] = n;
            if (twins[i] != none) ++n;
        }
        return count;
    };
    const std::vector<std::size_t> afterKeptBefore = keptBefore(afterTwin);
    const std::vector<std::size_t> beforeKeptBefore = keptBefore(beforeTwin);

    // A rectangle changed by the draws before index afterIndex of this frame
    // and beforeIndex of the last one (none: no draw of that frame) is cut
    // down to what unchanged opaque draws after both leave uncovered.
    std::vector<SDL_Rect> rects;
    auto add = [&](SDL_Rect r, std::size_t afterIndex, std::size_t beforeIndex) {
        for (std::size_t j = 0; j < after.draws.size() && !Empty(r); ++j) {
            const std::size_t old = afterTwin[j];
            if (old == none || !Tiled(after.draws[j])) continue;
            if (afterIndex != none && j <= afterIndex) continue;
            if (beforeIndex != none && old <= beforeIndex) continue;
            r = Uncovered(r, after.draws[j]);
        }
        if (!Empty(r)) rects.push_back(r);
    };

    // A picture replaced by another of the same size, in the same place among
    // the unchanged draws (the room's lights): only the tiles that differ.
    // Pairs keep their order, so that two of them never trade places.
    std::vector<bool> beforePaired(before.draws.size(), false), afterPaired(after.draws.size(), false);
    std::size_t nextPairable = 0;
    for (std::size_t k = 0; k < after.draws.size(); ++k) {
        const DrawRecord& y = after.draws[k];
        if (afterTwin[k] != none || !Tiled(y)) continue;
        for (std::size_t i = nextPairable; i < before.draws.size(); ++i) {
            const DrawRecord& x = before.draws[i];
            if (beforeTwin[i] != none || beforePaired[i] || !Tiled(x)) continue;
            if (x.dst.x != y.dst.x || x.dst.y != y.dst.y || x.dst.w != y.dst.w || x.dst.h != y.dst.h) continue;
            if (x.tiles->opaque != y.tiles->opaque || beforeKeptBefore[i] != afterKeptBefore[k]) continue;
            beforePaired[i] = afterPaired[k] = true;
            nextPairable = i + 1;
            const TileMap& a = *x.tiles;
            const TileMap& b = *y.tiles;
            const int t = TileMap::kTile;
            for (int row = 0; row < a.rows; ++row) {
                for (int col = 0; col < a.columns; ++col) {
                    const std::size_t n = static_cast<std::size_t>(row) * a.columns + col;
                    if (a.hashes[n] == b.hashes[n]) continue;
                    const SDL_Rect tile{y.dst.x + col * t, y.dst.y + row * t, t, t};
                    SDL_Rect clipped{0, 0, 0, 0};
                    if (SDL_IntersectRect(&tile, &y.bounds, &clipped)) add(clipped, k, i);
                }
            }
            break;
        }
    }
    for (std::size_t k = 0; k < after.draws.size(); ++k) {
        if (afterTwin[k] == none && !afterPaired[k] && !Empty(after.draws[k].bounds)) add(after.draws[k].bounds, k, none);
    }
    for (std::size_t i = 0; i < before.draws.size(); ++i) {
        if (beforeTwin[i] == none && !beforePaired[i] && !Empty(before.draws[i].bounds)) {
            add(before.draws[i].bounds, none, i);
        }
    }
    Merge(rects);
    long area = 0;
    for (const SDL_Rect& r : rects) area += Area(r);
    if (area * 10 > Area(whole) * 6) return {whole};
    return rects;
}

} // namespace platform
