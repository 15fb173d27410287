// The damage-only drawing's comparisons: the tiles of a picture (opaque, clear, where two differ) and the rectangles that change between two frames.
#include "platform/sdl/sdl_damage.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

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

// One draw of a frame as the cases write it. tiles: what is known of the
// texture's pixels tile by tile (none, opaque grey, the same with its top-left
// tile another grey, or wholly transparent).
enum class Tiles { none, grey, greyTopLeftChanged, clear };

struct Draw {
    int sprite = 0;
    int picture = 0; // pictures and textures by number
    unsigned version = 0;
    SDL_Rect dst{};
    double angle = 0.0;
    Tiles tiles = Tiles::none;
    int turn = 0; // the turned picture drawn, by number (0: none)
};

struct Frame {
    bool cleared = true;
    std::uint8_t clearRed = 0;
    std::vector<Draw> draws;
};

std::shared_ptr<const platform::TileMap> TilesOf(Tiles kind, int w, int h)
{
    if (kind == Tiles::none) return nullptr;
    Surface s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_BGRA32), &SDL_FreeSurface);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t value = kind == Tiles::clear ? 0x00000000u : 0xFF808080u;
            if (kind == Tiles::greyTopLeftChanged && x < 16 && y < 16) value = 0xFF404040u;
            SetPixel(*s, x, y, value);
        }
    }
    return platform::MapTiles(s.get());
}

// Stand-ins for pictures and textures: only their addresses are compared.
char tokens[8]; // 1 to 7: pictures and textures; 5 to 7 also turned pictures

platform::FrameRecord Record(const Frame& f, int w, int h)
{
    platform::FrameRecord record;
    record.cleared = f.cleared;
    record.clear = SDL_Color{f.clearRed, 0, 0, 255};
    record.area = SDL_Rect{0, 0, w, h};
    std::map<int, int> occurrences;
    for (const Draw& d : f.draws) {
        platform::DrawRecord r;
        r.sprite = d.sprite;
        r.occurrence = occurrences[d.sprite]++;
        r.picture = reinterpret_cast<const platform::Picture*>(&tokens[d.picture]);
        r.texture = reinterpret_cast<SDL_Texture*>(&tokens[d.picture]);
        r.version = d.version;
        r.dst = d.dst;
        r.angle = d.angle;
        r.bounds = platform::DrawBounds(d.dst, d.angle, w, h);
        r.tiles = TilesOf(d.tiles, d.dst.w, d.dst.h);
        if (d.turn) {
            r.kind = platform::DrawKind::premultiplied;
            r.pixels = reinterpret_cast<const std::uint8_t*>(&tokens[d.turn]);
        }
        record.draws.push_back(r);
    }
    return record;
}

std::vector<std::tuple<int, int, int, int>> Sorted(const std::vector<SDL_Rect>& rects)
{
    std::vector<std::tuple<int, int, int, int>> out;
    for (const SDL_Rect& r : rects) out.emplace_back(r.x, r.y, r.w, r.h);
    std::sort(out.begin(), out.end());
    return out;
}

struct DamageCase {
    std::string name;
    Frame before, after;
    std::vector<SDL_Rect> expected;
    int w = 100, h = 100;
};

// Screens of 100 x 100. A draw without turning may touch a pixel around its
// box; the whole screen is {0, 0, 100, 100}.
const Draw kSnow{1, 1, 0, {10, 10, 20, 20}};
const Draw kMoon{2, 2, 0, {60, 60, 10, 10}};
const Draw kWall{3, 3, 0, {0, 0, 64, 64}, 0.0, Tiles::grey}; // opaque, known tile by tile

Draw At(Draw d, int x, int y)
{
    d.dst.x = x;
    d.dst.y = y;
    return d;
}

Draw Edited(Draw d)
{
    ++d.version;
    return d;
}

Draw Turned(Draw d, double angle)
{
    d.angle = angle;
    return d;
}

const std::vector<DamageCase> kDamageCases = {
    {"NothingChanged", {true, 0, {kSnow, kMoon}}, {true, 0, {kSnow, kMoon}}, {}},
    {"NothingKnownOfTheScreen", {false, 0, {}}, {true, 0, {kSnow}}, {{0, 0, 100, 100}}},
    {"FrameNotCleared", {true, 0, {kSnow}}, {false, 0, {kSnow}}, {{0, 0, 100, 100}}},
    {"ClearColourChanged", {true, 0, {kSnow}}, {true, 9, {kSnow}}, {{0, 0, 100, 100}}},
    {"MovedFarAway", {true, 0, {kSnow}}, {true, 0, {At(kSnow, 70, 70)}}, {{9, 9, 22, 22}, {69, 69, 22, 22}}},
    {"MovedOverItsOldPlaceMerged", {true, 0, {kSnow}}, {true, 0, {At(kSnow, 15, 10)}}, {{9, 9, 27, 22}}},
    {"Added", {true, 0, {kSnow}}, {true, 0, {kSnow, kMoon}}, {{59, 59, 12, 12}}},
    {"Removed", {true, 0, {kSnow, kMoon}}, {true, 0, {kSnow}}, {{59, 59, 12, 12}}},
    {"PictureEdited", {true, 0, {kSnow, kMoon}}, {true, 0, {kSnow, Edited(kMoon)}}, {{59, 59, 12, 12}}},
    {"OtherPictureSameSpriteAndPlace",
     {true, 0, {kMoon}},
     {true, 0, {Draw{2, 4, 0, {60, 60, 10, 10}}}},
     {{59, 59, 12, 12}}},
    // The turned box reaches sqrt(2) x 10 from the centre (50, 50), two pixels more.
    {"Turned", {true, 0, {At(kSnow, 40, 40)}}, {true, 0, {Turned(At(kSnow, 40, 40), 45.0)}}, {{33, 33, 34, 34}}},
    // A turn by less than a step draws the same turned picture.
    {"TurnedWithinAStep",
     {true, 0, {Draw{1, 1, 0, {40, 40, 20, 20}, 45.0, Tiles::none, 5}}},
     {true, 0, {Draw{1, 1, 0, {40, 40, 20, 20}, 45.2, Tiles::none, 5}}},
     {}},
    {"TurnedOnToTheNextStep",
     {true, 0, {Draw{1, 1, 0, {40, 40, 20, 20}, 45.0, Tiles::none, 5}}},
     {true, 0, {Draw{1, 1, 0, {40, 40, 20, 20}, 47.0, Tiles::none, 6}}},
     {{33, 33, 34, 34}}},
    {"ClippedToTheScreen", {true, 0, {}}, {true, 0, {At(kMoon, -5, -5)}}, {{0, 0, 6, 6}}},
    // The same sprite drawn twice (the flakes): only the second draw moved.
    {"SecondDrawOfASpriteMoved",
     {true, 0, {kMoon, At(kMoon, 80, 10)}},
     {true, 0, {kMoon, At(kMoon, 80, 20)}},
     {{79, 9, 12, 22}}},
    // Where they overlap their order shows: the one that moved back in the
    // order counts as changed, and is composed again where it is.
    {"UnchangedDrawsTradePlaces", {true, 0, {kSnow, kMoon}}, {true, 0, {kMoon, kSnow}}, {{9, 9, 22, 22}}},
    // A draw new in front of the others (a flake started again) leaves them unchanged.
    {"AddedInFrontOfTheOthers", {true, 0, {kSnow}}, {true, 0, {kMoon, kSnow}}, {{59, 59, 12, 12}}},
    {"ChangeHiddenUnderAnOpaqueDrawAfterIt", {true, 0, {kSnow, kWall}}, {true, 0, {At(kSnow, 20, 20), kWall}}, {}},
    {"ChangeInFrontOfAnOpaqueDraw", {true, 0, {kWall, kSnow}}, {true, 0, {kWall, At(kSnow, 20, 20)}}, {{9, 9, 32, 32}}},
    {"ChangeUnderATransparentDraw",
     {true, 0, {kSnow, Draw{3, 3, 0, {0, 0, 64, 64}, 0.0, Tiles::clear}}},
     {true, 0, {At(kSnow, 20, 20), Draw{3, 3, 0, {0, 0, 64, 64}, 0.0, Tiles::clear}}},
     {{9, 9, 32, 32}}},
    // Far apart, a union would cost more than two rectangles: kept apart.
    {"TwoMovedApart",
     {true, 0, {kSnow, At(kMoon, 300, 300)}},
     {true, 0, {At(kSnow, 11, 10), At(kMoon, 300, 301)}},
     {{9, 9, 23, 22}, {299, 299, 12, 13}},
     400,
     400},
    // Partly out of the opaque draw's box: not hidden there.
    {"ChangeReachingOutOfAnOpaqueDraw",
     {true, 0, {At(kMoon, 58, 10), kWall}},
     {true, 0, {At(kMoon, 58, 20), kWall}},
     {{57, 9, 12, 22}}},
    // The room's lights: another picture of the same size in the same place
    // differs only in its top-left tile.
    {"SameSizedPictureSwappedOnlyItsChangedTiles",
     {true, 0, {Draw{5, 5, 0, {32, 32, 48, 48}, 0.0, Tiles::grey}}},
     {true, 0, {Draw{6, 6, 0, {32, 32, 48, 48}, 0.0, Tiles::greyTopLeftChanged}}},
     {{32, 32, 16, 16}}},
    {"SameSizedPictureElsewhereWhole",
     {true, 0, {Draw{5, 5, 0, {32, 32, 48, 48}, 0.0, Tiles::grey}}},
     {true, 0, {Draw{6, 6, 0, {36, 32, 48, 48}, 0.0, Tiles::greyTopLeftChanged}}},
     {{31, 31, 54, 50}}},
    // More than six tenths of the screen: sent whole.
    {"MostOfTheScreenIsTheWhole", {true, 0, {}}, {true, 0, {Draw{7, 7, 0, {5, 5, 80, 80}}}}, {{0, 0, 100, 100}}},
    {"NoScreen", {false, 0, {}}, {true, 0, {kSnow}}, {}, 0, 0},
};

class DamagedRectsCase : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedRectsCase, ChangedPixelsOnly)
{
    const DamageCase& c = GetParam();
    platform::DamageWork work;
    platform::DamagedRects(Record(c.before, c.w, c.h), Record(c.after, c.w, c.h), c.w, c.h, work);
    EXPECT_EQ(Sorted(work.rects), Sorted(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Frames, DamagedRectsCase, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& c) { return c.param.name; });

} // namespace
