// Snowfall: the hundred flakes of the full-screen scene and of the preview, one step per flake and frame.
#pragma once

namespace scene {

// One flake: its sprite's top-left corner, half its displayed edge (a whole
// number) and its fall per frame (size / 2.5).
struct FlakeState {
    double x = 0.0;
    double y = 0.0;
    double size = 0.0;
    double speed = 0.0;
};

constexpr int kFlakeCount = 100;

// Flake n (1..100, also its sprite number) of the full-screen scene: started on
// its first call, drawn where it stands (unless it is recycled at the top of
// the band), then drifted, turned and let fall by one frame. Sizes follow
// SceneScale: 4 to 14 at the room art's own width.
void StepFlake(int n);
// The same step for the preview, with its own table and counter and sizes 4 to 14.
void StepPreviewFlake(int n);

// The step itself, on any record and counter: starts the flake while fewer
// than 100 have been started (counting it in flakesStarted), recycles or draws
// it with sprite n, then drifts, turns and lets it fall. Sizes are drawn from
// minSize to maxSize; positions follow desktop 0.
void StepFlakeRecord(FlakeState& flake, int& flakesStarted, int n, int minSize, int maxSize);

// The records as they stand (record 0 is never used).
const FlakeState& SceneFlake(int n);
const FlakeState& PreviewFlake(int n);
// How many flakes each variant has started (at most 100).
int SceneFlakesStarted();
int PreviewFlakesStarted();

// Puts both tables back to zero and both counters to 0, as at process start.
void ResetSnowfall();

} // namespace scene
