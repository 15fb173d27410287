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
    bool opaque = false;  // every pixel
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint8_t> opaqueTiles;
    std::vector<std::uint8_t> clearTiles;
};

// The tiles of a surface of 32-bit pixels with alpha in the top byte (BGRA32).
std::shared_ptr<const TileMap> MapTiles(const SDL_Surface* surface);

// One DisplaySprite of a frame, as the screen replays it.
struct DrawRecord {
    int sprite = 0;
    int occurrence = 0;  // how many draws of the same sprite came before it in the frame
    const Picture* picture = nullptr;
    unsigned version = 0;  // the picture's edit count when drawn
    SDL_Texture* texture = nullptr;
    SDL_Rect dst{};
    double angle = 0.0;
    SDL_Rect bounds{};  // every pixel the draw may touch, clipped to the screen (may be empty)
    std::shared_ptr<const TileMap> tiles;  // of the texture, when known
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

// A frame as the screen composes it: one clear colour under the draws in order.
struct FrameRecord {
    bool cleared = false;
    SDL_Color clear{0, 0, 0, 255};
    std::vector<DrawRecord> draws;
};

// The rectangles of a w x h screen whose pixels differ between a frame
// composed from before and one composed from after. A pixel outside them is
// touched, in both frames, by the same unchanged draws in the same order over
// the same clear colour, or by draws of pixels known to be the same (a
// picture replaced by another of the same size in the same place, where their
// tiles are equal), or lies under an opaque tile of an unchanged draw that
// comes after every changed draw there. Overlapping rectangles are merged;
// when they would cover most of the screen, the whole screen is one rectangle.
std::vector<SDL_Rect> DamagedRects(const FrameRecord& before, const FrameRecord& after, int w, int h);

} // namespace platform
