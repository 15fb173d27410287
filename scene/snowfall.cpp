// Snowfall: start, recycle, draw, drift, turn and fall of each flake.
#include "scene/snowfall.h"

#include <cmath>

#include "app/program.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace scene {

namespace {

constexpr int kRecords = kFlakeCount + 1;  // record 0 is not used
constexpr int kAddRotation = 1;

struct Snowfall {
    FlakeState flakes[kRecords];
    int flakesStarted = 0;
};

// Both tables are zero from the start of the process.
Snowfall sceneSnow;
Snowfall previewSnow;

int RoundToInt(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

void StepFlakeRecord(FlakeState& f, int& flakesStarted, int n, int minSize, int maxSize)
{
    platform::Clock& clock = *platform::Rt().clock;
    platform::Screen& screen = *platform::Rt().screen;
    const int w = app::Program().desktop0.width;
    const int h = app::Program().desktop0.height;

    if (flakesStarted < kFlakeCount) {
        f.x = clock.Random(w / 2, w);
        f.y = clock.Random((h - w / 2) / 2, h);
        f.size = clock.Random(minSize, maxSize);
        f.speed = f.size / 2.5;
        ++flakesStarted;
    }

    const double restartHeight = (h - w / 2.0) / 2.0;
    const double recyclingLine = h - restartHeight - 64;
    if (f.y > recyclingLine) {
        f.y = restartHeight;
        f.x = clock.Random(w / 2, w);
        f.size = clock.Random(minSize, maxSize);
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

namespace {

void Step(Snowfall& snow, int n, int minSize, int maxSize)
{
    if (n < 1 || n > kFlakeCount) return;
    StepFlakeRecord(snow.flakes[n], snow.flakesStarted, n, minSize, maxSize);
}

} // namespace

void StepFlake(int n)
{
    const double scale = app::Program().sceneScale;
    Step(sceneSnow, n, RoundToInt(4 * scale), RoundToInt(14 * scale));
}

void StepPreviewFlake(int n)
{
    Step(previewSnow, n, 4, 14);
}

const FlakeState& SceneFlake(int n)
{
    return sceneSnow.flakes[(n >= 0 && n < kRecords) ? n : 0];
}

const FlakeState& PreviewFlake(int n)
{
    return previewSnow.flakes[(n >= 0 && n < kRecords) ? n : 0];
}

int SceneFlakesStarted()
{
    return sceneSnow.flakesStarted;
}

int PreviewFlakesStarted()
{
    return previewSnow.flakesStarted;
}

void ResetSnowfall()
{
    sceneSnow = Snowfall{};
    previewSnow = Snowfall{};
}

} // namespace scene
