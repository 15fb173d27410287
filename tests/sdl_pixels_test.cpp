// The software compositor's pixel work: blends of four pixels at once against one at a time, and turned pictures.
#include "platform/sdl/sdl_pixels.h"
#include "platform/sdl/sdl_textures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::PixelPlane;
using platform::PixelSource;

struct BlendCase {
    std::string name;
    std::uint32_t under, over;
    bool premultiplied;
    std::uint32_t expected; // channel by channel, within one
};

const BlendCase kBlendCases[] = {
    {"OpaqueIsCopied", 0xFF102030u, 0xFFA0B0C0u, false, 0xFFA0B0C0u},
    {"TransparentLeavesWhatIsUnder", 0xFF102030u, 0x00A0B0C0u, false, 0xFF102030u},
    {"HalfWayStraight", 0xFF000000u, 0x80FFFFFFu, false, 0xFF808080u},
    {"HalfWayOverWhiteStraight", 0xFFFFFFFFu, 0x80000000u, false, 0xFF7F7F7Fu},
    {"OpaquePremultipliedIsCopied", 0xFF102030u, 0xFFA0B0C0u, true, 0xFFA0B0C0u},
    {"HalfWhitePremultiplied", 0xFF000000u, 0x80808080u, true, 0xFF808080u},
    {"HalfBlackPremultipliedOverWhite", 0xFFFFFFFFu, 0x80000000u, true, 0xFF7F7F7Fu},
    {"NothingPremultiplied", 0xFF102030u, 0x00000000u, true, 0xFF102030u},
};

bool Near(std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>(a >> shift & 0xFFu) - static_cast<int>(b >> shift & 0xFFu)) > 1) return false;
    }
    return true;
}

class Blend : public ::testing::TestWithParam<BlendCase> {};

// Seven pixels in a row: the first four go through the four-at-once form,
// the last three one at a time; every one must come out the same.
TEST_P(Blend, EveryPixelOfARowAlikeAndAsExpected)
{
    const BlendCase& c = GetParam();
    std::vector<std::uint32_t> under(7, c.under);
    const std::vector<std::uint32_t> over(7, c.over);
    const PixelPlane to{reinterpret_cast<std::uint8_t*>(under.data()), 7 * 4, 7, 1};
    const PixelSource from{reinterpret_cast<const std::uint8_t*>(over.data()), 7 * 4, 7, 1, false};
    if (c.premultiplied) {
        platform::BlendPremultiplied(to, SDL_Rect{0, 0, 7, 1}, from, 0, 0);
    } else {
        platform::BlendStraight(to, SDL_Rect{0, 0, 7, 1}, from, 0, 0);
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(under[i] & 0xFFFFFFu, under[0] & 0xFFFFFFu) << i;
        EXPECT_TRUE(Near(under[i], c.expected)) << std::hex << under[i] << " at " << std::dec << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Pixels, Blend, ::testing::ValuesIn(kBlendCases),
                         [](const ::testing::TestParamInfo<BlendCase>& c) { return c.param.name; });

TEST(BlendStraight, OnlyTheRectangleAndThePictureChange)
{
    std::vector<std::uint32_t> under(6 * 4, 0xFF000000u);
    const std::vector<std::uint32_t> over(2 * 2, 0xFFFFFFFFu);
    const PixelPlane to{reinterpret_cast<std::uint8_t*>(under.data()), 6 * 4, 6, 4};
    const PixelSource from{reinterpret_cast<const std::uint8_t*>(over.data()), 2 * 4, 2, 2, true};
    // The picture at (3, 1); the rectangle reaches past it and past the plane.
    platform::BlendStraight(to, SDL_Rect{2, 0, 10, 2}, from, 3, 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool white = y == 1 && (x == 3 || x == 4);
            EXPECT_EQ(under[y * 6 + x] & 0xFFFFFFu, white ? 0xFFFFFFu : 0u) << x << ", " << y;
        }
    }
}

// A 4 x 2 picture, its left half red and its right half half-transparent white.
std::vector<std::uint32_t> Domino()
{
    return {0xFFFF0000u, 0xFFFF0000u, 0x80FFFFFFu, 0x80FFFFFFu, 0xFFFF0000u, 0xFFFF0000u, 0x80FFFFFFu, 0x80FFFFFFu};
}

TEST(TurnPixels, AQuarterTurnClockwiseStandsThePictureUpInItsTightBox)
{
    const std::vector<std::uint32_t> pixels = Domino();
    const PixelSource from{reinterpret_cast<const std::uint8_t*>(pixels.data()), 4 * 4, 4, 2, false};
    platform::TurnedPixels turned;
    platform::TurnPixels(from, 4, 2, 90.0, true, turned);
    // About the centre (2, 1): 2 wide, 4 high, from (1, -1); the left half goes to the top.
    EXPECT_EQ(turned.x, 1);
    EXPECT_EQ(turned.y, -1);
    ASSERT_EQ(turned.w, 2);
    ASSERT_EQ(turned.h, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 2; ++x) {
            // Premultiplied: half-transparent white is 0x80808080.
            const std::uint32_t expected = y < 2 ? 0xFFFF0000u : 0x80808080u;
            EXPECT_TRUE(Near(turned.pixels[y * 2 + x], expected) && (turned.pixels[y * 2 + x] >> 24) == expected >> 24)
                << std::hex << turned.pixels[y * 2 + x] << " at " << std::dec << x << ", " << y;
        }
    }
}

TEST(TurnPixels, NoTurnGivesThePictureBackPremultiplied)
{
    const std::vector<std::uint32_t> pixels = Domino();
    const PixelSource from{reinterpret_cast<const std::uint8_t*>(pixels.data()), 4 * 4, 4, 2, false};
    platform::TurnedPixels turned;
    platform::TurnPixels(from, 4, 2, 360.0, false, turned);
    EXPECT_EQ(turned.x, 0);
    EXPECT_EQ(turned.y, 0);
    ASSERT_EQ(turned.w, 4);
    ASSERT_EQ(turned.h, 2);
    EXPECT_EQ(turned.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(turned.pixels[3], 0x80808080u);
}

TEST(TurnCache, KeepsATurnForEveryAngleOfItsStepUntilThePictureIsForgotten)
{
    const std::vector<std::uint32_t> pixels = Domino();
    const PixelSource from{reinterpret_cast<const std::uint8_t*>(pixels.data()), 4 * 4, 4, 2, false};
    platform::TurnCache cache;
    const auto* picture = reinterpret_cast<const platform::Picture*>(&pixels);
    const platform::TurnedPixels* first = cache.Turned(picture, 0, from, 4, 2, 30.0, true);
    ASSERT_NE(first, nullptr);
    // A sixty-fourth of a turn is the coarsest step: 0.1 degree more is the same turn.
    EXPECT_EQ(cache.Turned(picture, 0, from, 4, 2, 30.1, true), first);
    EXPECT_EQ(cache.Turned(picture, 0, from, 4, 2, 390.0, true), first);
    EXPECT_NE(cache.Turned(picture, 0, from, 4, 2, 60.0, true), first);
    // Another edit of the picture is another picture.
    EXPECT_NE(cache.Turned(picture, 1, from, 4, 2, 30.0, true), first);
    const std::size_t bytes = cache.Bytes();
    EXPECT_GT(bytes, 0u);
    cache.Forget(picture);
    EXPECT_EQ(cache.Bytes(), 0u);
}

} // namespace
