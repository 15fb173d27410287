// The damaged rectangles between two frames of sprite draws: what changed, and where.
#include "platform/sdl/sdl_damage.h"

#include "platform/sdl/sdl_pixels.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The same pixels in the same place: the same picture, edit and box, and
// the same angle or the same turned picture (an angle within the step of
// the one before, as a flake in a small preview turns for many frames).
bool SameDraw(const DrawRecord& a, const DrawRecord& b)
{
    const bool sameTurn = a.angle == b.angle || (a.kind == DrawKind::premultiplied &&
                                                 b.kind == DrawKind::premultiplied && a.pixels && a.pixels == b.pixels);
    return a.picture == b.picture && a.version == b.version && a.texture == b.texture && a.dst.x == b.dst.x &&
           a.dst.y == b.dst.y && a.dst.w == b.dst.w && a.dst.h == b.dst.h && sameTurn;
}

bool Empty(const SDL_Rect& r)
{
    return r.w <= 0 || r.h <= 0;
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
    if (!Intersect(box, screen, clipped)) return SDL_Rect{0, 0, 0, 0};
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
    if (!Intersect(r, d.dst, inside)) return r;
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
    Intersect(open, r, clipped);
    return clipped;
}

bool Unseen(const SDL_Rect& r, const DrawRecord& d)
{
    SDL_Rect inside{0, 0, 0, 0};
    if (!Intersect(r, d.dst, inside)) return true;
    const TileMap& m = *d.tiles;
    const TileSpan span = TilesUnder(inside, d);
    for (int row = span.r0; row <= span.r1; ++row) {
        for (int col = span.c0; col <= span.c1; ++col) {
            if (!m.clearTiles[static_cast<std::size_t>(row) * m.columns + col]) return false;
        }
    }
    return true;
}

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr long kRectPixels = 1024;

bool SameRect(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool SameBackground(const FrameRecord& a, const FrameRecord& b)
{
    return a.cleared && b.cleared && a.clear.r == b.clear.r && a.clear.g == b.clear.g && a.clear.b == b.clear.b &&
           SameRect(a.area, b.area);
}

// Pairs each draw of after with the same unchanged draw of before (the same
// sprite's same occurrence), looking only forward from the last one paired:
// frames draw in the same order, so this is one pass. A draw whose twin came
// earlier (unchanged draws that traded places) counts as changed, which
// composes again wherever it is, before and after.
void MatchDraws(const FrameRecord& before, const FrameRecord& after, DamageWork& work)
{
    work.afterTwin.assign(after.draws.size(), kNone);
    work.beforeTwin.assign(before.draws.size(), kNone);
    work.afterMoved.assign(after.draws.size(), kNone);
    std::size_t next = 0;
    for (std::size_t k = 0; k < after.draws.size(); ++k) {
        const DrawRecord& d = after.draws[k];
        for (std::size_t i = next; i < before.draws.size(); ++i) {
            const DrawRecord& old = before.draws[i];
            if (old.sprite != d.sprite || old.occurrence != d.occurrence) continue;
            if (SameDraw(old, d)) {
                work.afterTwin[k] = i;
                work.beforeTwin[i] = k;
                next = i + 1;
            } else {
                work.afterMoved[k] = i;
            }
            break;
        }
    }
}

// How many unchanged draws come before each draw of a frame.
void CountKept(const std::vector<std::size_t>& twins, std::vector<std::size_t>& kept)
{
    kept.assign(twins.size(), 0);
    std::size_t n = 0;
    for (std::size_t i = 0; i < twins.size(); ++i) {
        kept[i] = n;
        if (twins[i] != kNone) ++n;
    }
}

// Adds r to the rectangles, merged with one where their union is no larger
// than the two together and kRectPixels more: each rectangle composed and
// sent costs about that many pixels of its own (a request to the window
// system, a pass over the frame's draws).
void AddRect(std::vector<SDL_Rect>& rects, SDL_Rect r)
{
    long area = Area(r);
    for (std::size_t i = 0; i < rects.size();) {
        const SDL_Rect both = Union(rects[i], r);
        const long union_ = Area(both);
        if (union_ > Area(rects[i]) + area + kRectPixels) {
            ++i;
            continue;
        }
        // The grown rectangle goes on through the ones not yet looked at.
        r = both;
        area = union_;
        rects[i] = rects.back();
        rects.pop_back();
    }
    rects.push_back(r);
}

// A rectangle changed by the draws of after up to afterIndex and of before
// up to beforeIndex (kNone: no draw of that frame), cut down to what the
// unchanged opaque draws after both leave uncovered.
void AddChanged(const FrameRecord& after, DamageWork& work, SDL_Rect r, std::size_t afterIndex, std::size_t beforeIndex)
{
    for (std::size_t j : work.covers) {
        if (Empty(r)) return;
        if (afterIndex != kNone && j <= afterIndex) continue;
        if (beforeIndex != kNone && work.afterTwin[j] <= beforeIndex) continue;
        r = Uncovered(r, after.draws[j]);
    }
    if (!Empty(r)) AddRect(work.rects, r);
}

// The tiles that differ between x, drawn before as draw i, and y, drawn
// after in its place as draw k.
void AddChangedTiles(const DrawRecord& x, const DrawRecord& y, const FrameRecord& after, DamageWork& work,
                     std::size_t k, std::size_t i)
{
    const TileMap& a = *x.tiles;
    const TileMap& b = *y.tiles;
    const int t = TileMap::kTile;
    for (int row = 0; row < a.rows; ++row) {
        for (int col = 0; col < a.columns; ++col) {
            const std::size_t n = static_cast<std::size_t>(row) * a.columns + col;
            if (a.hashes[n] == b.hashes[n]) continue;
            const SDL_Rect tile{y.dst.x + col * t, y.dst.y + row * t, t, t};
            SDL_Rect clipped{0, 0, 0, 0};
            if (Intersect(tile, y.bounds, clipped)) AddChanged(after, work, clipped, k, i);
        }
    }
}

bool Pairable(const DrawRecord& x, const DrawRecord& y)
{
    return Tiled(x) && SameRect(x.dst, y.dst) && x.tiles->opaque == y.tiles->opaque;
}

// A picture replaced by another of the same size, in the same place among
// the unchanged draws (the room's lights): only the tiles that differ.
// Pairs keep their order, so that two of them never trade places.
void PairReplaced(const FrameRecord& before, const FrameRecord& after, DamageWork& work)
{
    work.beforePaired.assign(before.draws.size(), 0);
    work.afterPaired.assign(after.draws.size(), 0);
    std::size_t nextPairable = 0;
    for (std::size_t k = 0; k < after.draws.size(); ++k) {
        const DrawRecord& y = after.draws[k];
        if (work.afterTwin[k] != kNone || !Tiled(y)) continue;
        for (std::size_t i = nextPairable; i < before.draws.size(); ++i) {
            const DrawRecord& x = before.draws[i];
            if (work.beforeTwin[i] != kNone || work.beforePaired[i] || !Pairable(x, y)) continue;
            if (work.beforeKept[i] != work.afterKept[k]) continue;
            work.beforePaired[i] = work.afterPaired[k] = 1;
            nextPairable = i + 1;
            AddChangedTiles(x, y, after, work, k, i);
            break;
        }
    }
}

// A draw that moved a little (a flake): its old place and its new one as
// one rectangle, when that costs no more than two. Both count as done.
void AddMoved(const FrameRecord& before, const FrameRecord& after, DamageWork& work)
{
    for (std::size_t k = 0; k < after.draws.size(); ++k) {
        const std::size_t i = work.afterMoved[k];
        if (i == kNone || work.afterPaired[k] || work.beforePaired[i]) continue;
        const SDL_Rect& a = after.draws[k].bounds;
        const SDL_Rect& b = before.draws[i].bounds;
        if (Empty(a) || Empty(b)) continue;
        const SDL_Rect both = Union(a, b);
        if (Area(both) > Area(a) + Area(b) + kRectPixels) continue;
        work.afterPaired[k] = work.beforePaired[i] = 1;
        AddChanged(after, work, both, k, i);
    }
}

} // namespace

void DamagedRects(const FrameRecord& before, const FrameRecord& after, int w, int h, DamageWork& work)
{
    work.rects.clear();
    const SDL_Rect whole{0, 0, w, h};
    if (w <= 0 || h <= 0) return;
    if (!SameBackground(before, after)) {
        work.rects.push_back(whole);
        return;
    }
    MatchDraws(before, after, work);
    CountKept(work.afterTwin, work.afterKept);
    CountKept(work.beforeTwin, work.beforeKept);
    work.covers.clear();
    for (std::size_t j = 0; j < after.draws.size(); ++j) {
        if (work.afterTwin[j] != kNone && Tiled(after.draws[j])) work.covers.push_back(j);
    }
    PairReplaced(before, after, work);
    AddMoved(before, after, work);
    for (std::size_t k = 0; k < after.draws.size(); ++k) {
        const DrawRecord& d = after.draws[k];
        if (work.afterTwin[k] == kNone && !work.afterPaired[k] && !Empty(d.bounds))
            AddChanged(after, work, d.bounds, k, kNone);
    }
    for (std::size_t i = 0; i < before.draws.size(); ++i) {
        const DrawRecord& d = before.draws[i];
        if (work.beforeTwin[i] == kNone && !work.beforePaired[i] && !Empty(d.bounds))
            AddChanged(after, work, d.bounds, kNone, i);
    }
    long area = 0;
    for (const SDL_Rect& r : work.rects) area += Area(r);
    if (area * 10 > Area(whole) * 6) {
        work.rects.clear();
        work.rects.push_back(whole);
    }
}

} // namespace platform
