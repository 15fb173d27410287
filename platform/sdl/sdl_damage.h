// Inside the SDL backend: the sprite draws of a frame, and the rectangles whose pixels change from one frame to the next.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct Picture;

// A texture's pixels seen in tiles of 16 x 16: a hash of each tile's pixels,
// and whether every pixel of it is opaque, or wholly transparent.
struct TileMap {
    static constexpr int kTile = 16;
    int width = 0, height = 0, columns = 0, rows = 0;
    bool opaque = false; // every pixel
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint8_t> opaqueTiles;
    std::vector<std::uint8_t> clearTiles;
};

// The tiles of a surface of 32-bit pixels with alpha in the top byte (BGRA32).
std::shared_ptr<const TileMap> MapTiles(const SDL_Surface* surface);

// How a draw's pixels reach the screen.
enum class DrawKind : std::uint8_t {
    straight,      // unscaled, straight alpha (copied when opaque)
    premultiplied, // a turned picture from the cache, unscaled
    scaled,        // scaled to dst as it is drawn
};

// One DisplaySprite of a frame, as the screen composes it.
struct DrawRecord {
    int sprite = 0;
    int occurrence = 0; // how many draws of the same sprite came before it in the frame
    const Picture* picture = nullptr;
    unsigned version = 0; // the picture's edit count when drawn
    SDL_Texture* texture = nullptr;
    SDL_Rect dst{};
    double angle = 0.0;
    SDL_Rect bounds{};                    // every pixel the draw may touch, clipped to the screen (may be empty)
    std::shared_ptr<const TileMap> tiles; // of the texture, when known
    // What the compositor draws: pixels of kind placed at (x, y) (scaled: to dst).
    DrawKind kind = DrawKind::straight;
    const std::uint8_t* pixels = nullptr;
    int pitch = 0, w = 0, h = 0;
    bool opaque = false;
    bool linear = false;
    int x = 0, y = 0;
};

// The pixels a copy to dst turned by angle degrees about its centre may
// touch (with a margin around the box), clipped to w x h.
SDL_Rect DrawBounds(const SDL_Rect& dst, double angle, int w, int h);

// A copy without turning whose pixels are known tile by tile.
bool Tiled(const DrawRecord& d);
// The part of r that no opaque tile of the tiled draw d covers, as one box (maybe empty).
SDL_Rect Uncovered(const SDL_Rect& r, const DrawRecord& d);
// Whether the tiled draw d changes no pixel of r: every tile of it there is
// wholly transparent (blending such a pixel leaves what was under it).
bool Unseen(const SDL_Rect& r, const DrawRecord& d);

// A frame as the screen composes it: one clear colour inside area (black
// around it) under the draws in order, each cut to area.
struct FrameRecord {
    bool cleared = false;
    SDL_Color clear{0, 0, 0, 255};
    SDL_Rect area{0, 0, 0, 0};
    std::vector<DrawRecord> draws;
};

// What DamagedRects works with, kept from frame to frame so that a frame
// builds no containers of its own; rects is its answer.
struct DamageWork {
    std::vector<std::size_t> afterTwin, beforeTwin;      // the same unchanged draw in the other frame
    std::vector<std::size_t> afterMoved;                 // the same sprite's draw before, changed
    std::vector<std::size_t> afterKept, beforeKept;      // unchanged draws before each draw
    std::vector<std::size_t> covers;                     // unchanged tiled draws of the frame after
    std::vector<std::uint8_t> beforePaired, afterPaired; // done: a picture swapped in place, or moved
    std::vector<SDL_Rect> rects;
};

// Into work.rects: the rectangles of a w x h screen whose pixels differ
// between a frame composed from before and one composed from after. A pixel
// outside them is touched, in both frames, by the same unchanged draws in
// the same order over the same clear colour, or by draws of pixels known to
// be the same (a picture replaced by another of the same size in the same
// place, where their tiles are equal), or lies under an opaque tile of an
// unchanged draw that comes after every changed draw there. Two rectangles
// are merged when their union is larger than the two by less than what a
// rectangle of its own costs (1,024 pixels); rectangles may overlap. When
// they would cover most of the screen, the whole screen is one rectangle.
void DamagedRects(const FrameRecord& before, const FrameRecord& after, int w, int h, DamageWork& work);

} // namespace platform
