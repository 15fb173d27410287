// Tests of the SDL backend's input gatherer: how far the pointer went to a place, and which moves are not the user's.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/sdl_input.h"

namespace {

// One reading of the pointer's place at a tick (with the display's layout,
// read after it when the gatherer wants it), and how far the pointer is found
// to have gone.
struct Reading {
    int x, y;
    std::vector<int> layout;
    Uint64 tick;
    int dx, dy;
};

const std::vector<int> kWide{1920, 1080, 0, 0, 1920, 1080};
const std::vector<int> kSmall{1280, 720, 0, 0, 1280, 720};

// The mouse is taken at tick 0; motion counts from 250 ms on. A change of the
// display's layout moves the pointer itself onto what is left of the display,
// before its place is read or after (the layout is read after the place):
// neither the move found with the change nor the next one counts; the
// user's moves after that do.
TEST(InputGatherer, PlacesCountAfterTheSettleTimeAndNotAcrossAChangeOfLayout)
{
    const struct {
        const char* name;
        bool acquired;
        std::vector<Reading> readings;
    } cases[] = {
        {"a move after the settle time",
         true,
         {{100, 100, kWide, 300, 0, 0}, {150, 120, kWide, 316, 50, 20}, {150, 120, kWide, 332, 0, 0}}},
        {"within the settle time only the place is taken",
         true,
         {{100, 100, kWide, 10, 0, 0}, {200, 100, kWide, 100, 0, 0}, {210, 100, kWide, 300, 10, 0}}},
        {"the change moved the pointer before its place was read",
         true,
         {{1800, 1000, kWide, 300, 0, 0},
          {1279, 719, kSmall, 316, 0, 0},
          {1279, 719, kSmall, 332, 0, 0},
          {1269, 709, kSmall, 348, -10, -10}}},
        {"the change came between a move's place and its layout: the pointer moved by it next",
         true,
         {{1800, 1000, kWide, 300, 0, 0},
          {1810, 1000, kSmall, 316, 0, 0},
          {1279, 719, kSmall, 332, 0, 0},
          {1269, 709, kSmall, 348, -10, -10}}},
        {"a change that moved nothing: the user's next move is taken for its move",
         true,
         {{500, 500, kWide, 300, 0, 0},
          {500, 500, kSmall, 316, 0, 0},
          {520, 500, kSmall, 332, 0, 0},
          {540, 500, kSmall, 348, 0, 0},
          {560, 500, kSmall, 364, 20, 0}}},
        {"a mouse not taken counts nothing", false, {{100, 100, kWide, 300, 0, 0}, {150, 120, kWide, 316, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::InputGatherer g;
        g.mouseAcquired = c.acquired;
        g.acquiredAt = 0;
        for (std::size_t i = 0; i < c.readings.size(); ++i) {
            SCOPED_TRACE(i);
            const Reading& r = c.readings[i];
            g.TakePlace(r.x, r.y, r.layout, r.tick);
            EXPECT_EQ(g.placeDx, r.dx);
            EXPECT_EQ(g.placeDy, r.dy);
            g.placeDx = g.placeDy = 0;
        }
    }
}

} // namespace
