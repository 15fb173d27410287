// The software compositor's grid of draws: which draws a rectangle is composed from, in the frame's order.
#include "platform/sdl/sdl_compositor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

platform::DrawRecord At(int x, int y, int w, int h)
{
    platform::DrawRecord d;
    d.bounds = SDL_Rect{x, y, w, h};
    return d;
}

struct GatherCase {
    std::string name;
    SDL_Rect rect;
    bool fewSquares;               // false: every draw is to be looked at
    std::vector<std::size_t> near; // when fewSquares
};

// A 200 x 130 screen, squares of 64: four columns (the last 8 wide), three
// rows (the last 2 high). Draw 0 covers the screen (a backdrop), draw 1 is
// a flake inside the first square, draw 2 a flake across the first two
// columns, draw 3 one in the last, narrow column and row, draw 4 has no
// pixels on the screen (empty bounds), draw 5 the room over everything.
TEST(DrawGrid, ARectangleGetsTheDrawsOfItsSquaresInTheFramesOrderOnce)
{
    const std::vector<platform::DrawRecord> draws = {At(0, 0, 200, 130), At(10, 10, 8, 8), At(60, 20, 8, 8),
                                                     At(195, 128, 5, 2), At(0, 0, 0, 0),   At(0, 0, 200, 130)};
    platform::DrawGrid grid;
    grid.Build(draws, 200, 130);
    const GatherCase cases[] = {
        {"inside the first square", {20, 30, 4, 4}, true, {0, 1, 2, 5}},
        {"across two squares, each draw once", {60, 10, 10, 10}, true, {0, 1, 2, 5}},
        {"in the last, narrow square", {196, 128, 2, 1}, true, {0, 3, 5}},
        {"four squares", {60, 60, 10, 10}, true, {0, 1, 2, 5}},
        {"six squares: every draw", {60, 60, 70, 10}, false, {}},
        {"the whole screen: every draw", {0, 0, 200, 130}, false, {}},
        {"off the screen: none", {300, 10, 5, 5}, true, {}},
    };
    for (const GatherCase& c : cases) {
        std::vector<std::size_t> near = {99};
        EXPECT_EQ(grid.Gather(c.rect, near), c.fewSquares) << c.name;
        if (c.fewSquares) {
            EXPECT_EQ(near, c.near) << c.name;
        }
    }
}

// The grid is built anew each frame into what the last frame left: a
// smaller screen and other draws leave nothing of the frame before.
TEST(DrawGrid, ANewFrameLeavesNothingOfTheOneBefore)
{
    platform::DrawGrid grid;
    grid.Build({At(0, 0, 640, 360), At(300, 300, 20, 20)}, 640, 360);
    grid.Build({At(100, 10, 8, 8)}, 320, 180);
    std::vector<std::size_t> near;
    ASSERT_TRUE(grid.Gather(SDL_Rect{100, 10, 4, 4}, near));
    EXPECT_EQ(near, std::vector<std::size_t>{0});
    ASSERT_TRUE(grid.Gather(SDL_Rect{300, 170, 10, 10}, near));
    EXPECT_TRUE(near.empty());
}

} // namespace
