// The tiles of a picture the damage-only drawing compares: where it is opaque, clear, and where two pictures differ.
#include "platform/sdl/sdl_damage.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// 40 x 20 pixels: three columns of tiles (the last 8 wide) and two rows
// (the last 4 high), every pixel opaque grey.
Surface Grey()
{
    Surface s(SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_BGRA32), &SDL_FreeSurface);
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) row[x] = 0xFF808080u;
    }
    return s;
}

void SetPixel(SDL_Surface& s, int x, int y, std::uint32_t value)
{
    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s.pixels) + y * s.pitch)[x] = value;
}

TEST(TileMap, TellsOpaqueAndClearTilesAndWhereTwoPicturesDiffer)
{
    const Surface grey = Grey();
    const auto plain = platform::MapTiles(grey.get());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->columns, 3);
    EXPECT_EQ(plain->rows, 2);
    EXPECT_TRUE(plain->opaque);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(plain->opaqueTiles[i]) << i;
        EXPECT_FALSE(plain->clearTiles[i]) << i;
    }

    // Top left wholly transparent; one pixel of the bottom right tile (the
    // last of the picture) a shade short of opaque; one pixel of the middle
    // tile of the bottom row another grey.
    Surface changed = Grey();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) SetPixel(*changed, x, y, 0x00808080u);
    SetPixel(*changed, 39, 19, 0xFE808080u);
    SetPixel(*changed, 31, 16, 0xFF808081u);
    const auto map = platform::MapTiles(changed.get());
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->opaque);
    const std::uint8_t opaque[] = {0, 1, 1, 1, 1, 0};
    const std::uint8_t clear[] = {1, 0, 0, 0, 0, 0};
    const bool same[] = {false, true, true, true, false, false};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(map->opaqueTiles[i], opaque[i]);
        EXPECT_EQ(map->clearTiles[i], clear[i]);
        EXPECT_EQ(map->hashes[i] == plain->hashes[i], same[i]);
    }

    // Two pixels of one tile swapped change its hash too.
    Surface swapped = Grey();
    SetPixel(*swapped, 16, 0, 0xFF000000u);
    Surface other = Grey();
    SetPixel(*other, 17, 0, 0xFF000000u);
    EXPECT_NE(platform::MapTiles(swapped.get())->hashes[1], platform::MapTiles(other.get())->hashes[1]);
}

} // namespace
