// The parts of the monitors a full-screen screen covers: exactly what the other monitors show beyond the primary, in areas that never overlap.
#include <gtest/gtest.h>

#include "platform/sdl/sdl_covers.h"

#include <algorithm>
#include <vector>

namespace {

using platform::CoverAreas;
using platform::MonitorLayout;

bool Inside(const SDL_Rect& r, int x, int y)
{
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// Every point of the layout's bounds: covered once where a monitor other
// than the primary shows it and the primary does not, else not at all.
TEST(CoverAreas, CoverWhatOnlyTheOtherMonitorsShowOnceEach)
{
    const struct {
        const char* name;
        MonitorLayout layout;
        // How many areas; -1 where monitors overlap and how the rest is
        // split is the code's own choice.
        int areas;
    } cases[] = {
        {"one monitor", {{{0, 0, 40, 30}}, 0}, 0},
        {"the primary right of another", {{{0, 0, 30, 25}, {30, 0, 40, 30}}, 1}, 1},
        {"the primary below another", {{{0, 0, 30, 25}, {0, 25, 40, 30}}, 1}, 1},
        {"negative origins", {{{-30, -10, 30, 25}, {0, 0, 40, 30}, {0, -20, 20, 20}}, 1}, 2},
        {"gaps, three and more", {{{0, 5, 30, 25}, {35, 0, 40, 30}, {80, 10, 20, 15}, {0, 40, 10, 10}}, 1}, 3},
        {"a mirror of the primary's size", {{{0, 0, 40, 30}, {0, 0, 40, 30}, {40, 0, 30, 25}}, 0}, 1},
        {"a smaller mirror", {{{0, 0, 40, 30}, {0, 0, 30, 25}}, 0}, 0},
        {"two monitors mirroring each other", {{{0, 0, 40, 30}, {40, 0, 30, 25}, {40, 0, 30, 25}}, 0}, 1},
        {"a mirror reaching past the primary", {{{0, 0, 40, 30}, {0, 0, 30, 35}, {-5, 5, 50, 20}}, 0}, -1},
        {"monitors overlapping each other", {{{0, 0, 40, 30}, {40, 0, 30, 25}, {50, 10, 30, 25}}, 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SDL_Rect> covers = CoverAreas(c.layout);
        if (c.areas >= 0) {
            EXPECT_EQ(covers.size(), static_cast<std::size_t>(c.areas));
        }
        const SDL_Rect& primary = c.layout.monitors[c.layout.primary];
        for (int y = -40; y < 60; ++y) {
            for (int x = -40; x < 110; ++x) {
                bool shownElsewhere = false;
                for (std::size_t i = 0; i < c.layout.monitors.size(); ++i) {
                    shownElsewhere = shownElsewhere || (i != c.layout.primary && Inside(c.layout.monitors[i], x, y));
                }
                const long times =
                    std::count_if(covers.begin(), covers.end(), [x, y](const SDL_Rect& a) { return Inside(a, x, y); });
                const int expected = shownElsewhere && !Inside(primary, x, y) ? 1 : 0;
                ASSERT_EQ(times, expected) << "at " << x << "," << y;
            }
        }
    }
}

} // namespace
