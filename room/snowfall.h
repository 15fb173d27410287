// Snowfall: a field of a hundred flakes, each started, recycled, drawn, drifted, turned and let fall once per frame.
#pragma once

namespace platform {
class Clock;
class Screen;
} // namespace platform

namespace room {

// One flake: its sprite's top-left corner, half its displayed edge (a whole
// number) and its fall per frame (size / 2.5).
struct FlakeState {
    double x = 0.0;
    double y = 0.0;
    double size = 0.0;
    double speed = 0.0;
};

constexpr int kFlakeCount = 100;

// The flakes of one mode: records 1..100 (record n is drawn with sprite n;
// record 0 is not used) and how many have been started. All zero at the start
// of a mode, as the mode makes its own.
struct FlakeField {
    FlakeState flakes[kFlakeCount + 1];
    int started = 0;
};

// Where the snow falls: the desktop's size in pixels, which positions follow,
// and the range of the flakes' sizes.
struct SnowArea {
    int width = 0;
    int height = 0;
    int minSize = 0;
    int maxSize = 0;
};

// One step of flake n (also its sprite number) on its record: the flake is
// started while fewer than 100 have been started (counting it in started),
// then recycled at the top of the band when it has fallen below the recycling
// line, or else drawn where it stands; then it drifts, turns and falls.
// Positions and sizes are drawn from the clock's random numbers.
void StepFlake(FlakeState& flake, int& started, int n, const SnowArea& area, platform::Screen& screen,
               platform::Clock& clock);
// Flakes 1 to 100 of the field, one step each, in that order.
void StepFlakes(FlakeField& field, const SnowArea& area, platform::Screen& screen, platform::Clock& clock);

} // namespace room
