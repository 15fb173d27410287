// Inside the SDL backend: frame pacing, by the retrace or by our own limiter.
#pragma once

#include <SDL.h>

namespace platform {

// With a display whose rate is the frame rate and a working retrace wait,
// the retrace alone paces; otherwise each flip is held to one frame after
// the previous one.
class FramePacer {
public:
    // A new screen. vsyncActive: the renderer presents on the retrace;
    // refreshRate: the display's rate in Hz (0 when unknown).
    void Start(bool vsyncActive, int refreshRate);
    void SetFrameRate(int framesPerSecond);
    // No limit; also forgets the display's rate.
    void Reset();
    // Before presenting: sleeps until the frame is due.
    void HoldFrame();
    // After presenting: stops trusting a retrace wait that does not wait.
    void CheckVsyncHolds();
    // A frame that was not shown counts as a flip all the same.
    void SkipFrame() { lastFlip_ = SDL_GetPerformanceCounter(); }

private:
    int frameRate_ = 0;
    int refreshRate_ = 0;
    bool vsyncHolds_ = false;
    Uint64 lastFlip_ = 0;
    Uint64 checkStart_ = 0;
    int checkedFlips_ = 0;
};

} // namespace platform
