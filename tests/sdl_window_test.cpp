// The part of a scaled draw that reaches into what is drawn on: the texture's pixels handed to the renderer and where they go.
#include "platform/sdl/sdl_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct PartCase {
    const char* name;
    int tw, th;      // the texture
    SDL_Rect dst;    // the whole scaled draw
    SDL_Rect bounds; // what is drawn on (the surface, or its clip)
    bool reaches;
    SDL_Rect src; // expected, where the case pins them
    SDL_Rect part;
    bool pinned;
};

std::string Show(const SDL_Rect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

class PartInsideCases : public ::testing::TestWithParam<PartCase> {};

TEST_P(PartInsideCases, CoversWhatShowsAndLittleMore)
{
    const PartCase& c = GetParam();
    SDL_Rect src{}, part{};
    ASSERT_EQ(platform::PartInside(c.tw, c.th, c.dst, c.bounds, src, part), c.reaches);
    if (!c.reaches) return;
    if (c.pinned) {
        EXPECT_EQ(Show(src), Show(c.src));
        EXPECT_EQ(Show(part), Show(c.part));
    }
    // The texture's own pixels, at least one.
    EXPECT_GE(src.x, 0);
    EXPECT_GE(src.y, 0);
    EXPECT_GT(src.w, 0);
    EXPECT_GT(src.h, 0);
    EXPECT_LE(src.x + src.w, c.tw);
    EXPECT_LE(src.y + src.h, c.th);
    // Inside the whole draw, and over all of it that shows.
    SDL_Rect shows{};
    ASSERT_TRUE(SDL_IntersectRect(&c.dst, &c.bounds, &shows));
    EXPECT_GE(part.x, c.dst.x);
    EXPECT_GE(part.y, c.dst.y);
    EXPECT_LE(part.x + part.w, c.dst.x + c.dst.w);
    EXPECT_LE(part.y + part.h, c.dst.y + c.dst.h);
    EXPECT_LE(part.x, shows.x);
    EXPECT_LE(part.y, shows.y);
    EXPECT_GE(part.x + part.w, shows.x + shows.w);
    EXPECT_GE(part.y + part.h, shows.y + shows.h);
    // Beyond it by less than one texture pixel's scaled size on each side.
    const int marginX = c.dst.w / c.tw + 1, marginY = c.dst.h / c.th + 1;
    EXPECT_LE(shows.x - part.x, marginX);
    EXPECT_LE(shows.y - part.y, marginY);
    EXPECT_LE(part.x + part.w - shows.x - shows.w, marginX);
    EXPECT_LE(part.y + part.h - shows.y - shows.h, marginY);
    // At the whole draw's scale, to within its two ends, each rounded outwards.
    EXPECT_NEAR(static_cast<double>(part.w), static_cast<double>(src.w) * c.dst.w / c.tw, 2.0);
    EXPECT_NEAR(static_cast<double>(part.h), static_cast<double>(src.h) * c.dst.h / c.th, 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Draws, PartInsideCases,
    ::testing::Values(
        // Wholly inside: the whole texture where it was drawn.
        PartCase{"Inside",
                 2048,
                 1024,
                 {0, 60, 1920, 960},
                 {0, 0, 1920, 1080},
                 true,
                 {0, 0, 2048, 1024},
                 {0, 60, 1920, 960},
                 true},
        // The room across a window of 12000 x 600: a band 610 rows high, not 6000.
        PartCase{"RoomAcrossAWideWindow",
                 2048,
                 1024,
                 {0, -2700, 12000, 6000},
                 {0, 0, 12000, 600},
                 true,
                 {0, 460, 2048, 104},
                 {0, -5, 12000, 610},
                 true},
        // One row of a window 32767 wide.
        PartCase{"OneRow", 2048, 1024, {0, -8191, 32767, 16383}, {0, 0, 32767, 1}, true, {}, {}, false},
        // Across every edge, larger on both axes.
        PartCase{"AcrossEveryEdge", 280, 280, {-700, -500, 2000, 2000}, {0, 0, 640, 480}, true, {}, {}, false},
        // Shrunk: several texture pixels to one drawn.
        PartCase{"Shrunk", 2048, 1024, {-100, -50, 1000, 500}, {0, 0, 800, 300}, true, {}, {}, false},
        // A damaged rectangle inside the surface clips the draw further.
        PartCase{"ClipInside", 2048, 1024, {0, 60, 1920, 960}, {900, 500, 37, 11}, true, {}, {}, false},
        // Wholly outside: nothing to draw.
        PartCase{"Outside", 2048, 1024, {0, 700, 1280, 640}, {0, 0, 1280, 700}, false, {}, {}, false},
        PartCase{"Empty", 2048, 1024, {0, 0, 0, 0}, {0, 0, 1280, 700}, false, {}, {}, false}),
    [](const ::testing::TestParamInfo<PartCase>& p) { return std::string(p.param.name); });

} // namespace
