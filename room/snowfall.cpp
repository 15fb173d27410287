// Snowfall: start, recycle, draw, drift, turn and fall of each flake.
#include "room/snowfall.h"

#include "platform/clock.h"
#include "platform/screen.h"
#include "room/room.h"

namespace room {

namespace {

constexpr int kAddRotation = 1;

} // namespace

void StepFlake(FlakeState& f, int& started, int n, const SnowArea& area, platform::Screen& screen,
               platform::Clock& clock)
{
    const int w = area.width;
    const int h = area.height;

    if (started < kFlakeCount) {
        f.x = clock.Random(w / 2, w);
        f.y = clock.Random((h - w / 2) / 2, h);
        f.size = clock.Random(area.minSize, area.maxSize);
        f.speed = f.size / 2.5;
        ++started;
    }

    const double restartHeight = (h - w / 2.0) / 2.0;
    const double recyclingLine = h - restartHeight - 64;
    if (f.y > recyclingLine) {
        f.y = restartHeight;
        f.x = clock.Random(w / 2, w);
        f.size = clock.Random(area.minSize, area.maxSize);
        f.speed = f.size / 2.5;
    } else {
        const int edge = RoundToInt(2 * f.size);
        screen.ZoomSprite(n, edge, edge);
        screen.DisplaySprite(n, RoundToInt(f.x), RoundToInt(f.y));
    }

    // Flakes 1 to 49 drift left and turn anticlockwise, 50 to 100 drift
    // right and turn clockwise.
    const float factor = 0.02f;
    if (n <= 49) {
        f.x -= 0.3;
        screen.RotateSprite(n, static_cast<float>(f.size * -factor), kAddRotation);
    } else {
        f.x += 0.3;
        screen.RotateSprite(n, static_cast<float>(f.size * factor), kAddRotation);
    }

    f.y += f.speed;
}

void StepFlakes(FlakeField& field, const SnowArea& area, platform::Screen& screen, platform::Clock& clock)
{
    for (int n = 1; n <= kFlakeCount; ++n) StepFlake(field.flakes[n], field.started, n, area, screen, clock);
}

} // namespace room
