// Frame pacing for the SDL screen: the frame-rate limit, and the watch on a retrace wait that does not wait.
#include "platform/sdl/sdl_pacing.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

void FramePacer::Start(bool vsyncActive, int refreshRate)
{
    refreshRate_ = refreshRate;
    lastFlip_ = 0;
    checkStart_ = 0;
    checkedFlips_ = 0;
    vsyncHolds_ = vsyncActive;
}

void FramePacer::SetFrameRate(int framesPerSecond)
{
    frameRate_ = std::max(0, framesPerSecond);
}

void FramePacer::Reset()
{
    frameRate_ = 0;
    refreshRate_ = 0;
}

void FramePacer::HoldFrame()
{
    const Uint64 now = SDL_GetPerformanceCounter();
    if (frameRate_ <= 0 || (vsyncHolds_ && refreshRate_ == frameRate_) || lastFlip_ == 0) {
        lastFlip_ = now;
        return;
    }
    // Each frame is due one period after the last one was; a frame counts
    // as flipped at its due time, not at the wake-up, so that the few tens
    // of microseconds every sleep overshoots by never add up and the rate
    // stays the one asked for. Sleeping the whole wait costs no processor
    // time at all, where polling the counter for the last part of it would.
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 frameTicks = frequency / static_cast<Uint64>(frameRate_);
    const Uint64 due = lastFlip_ + frameTicks;
    if (now >= due) {
        // Late: by less than a frame the schedule holds (the next frame
        // makes up for it), by more it starts again from now.
        lastFlip_ = now - due < frameTicks ? due : now;
        return;
    }
    const double restUs = static_cast<double>(due - now) * 1e6 / static_cast<double>(frequency);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(restUs)));
    lastFlip_ = due;
}

// A retrace wait that does not wait (a virtual display, a driver that
// ignores the request) would let the loop race: watch the flips, and hold
// the frames ourselves when they come much faster than the display's rate.
void FramePacer::CheckVsyncHolds()
{
    if (!vsyncHolds_ || frameRate_ <= 0) return;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (checkStart_ == 0) {
        checkStart_ = now;
        checkedFlips_ = 0;
        return;
    }
    if (++checkedFlips_ < 30) return;
    const double seconds = static_cast<double>(now - checkStart_) / static_cast<double>(SDL_GetPerformanceFrequency());
    const double perFlipMs = seconds * 1000.0 / checkedFlips_;
    if (perFlipMs < 0.75 * 1000.0 / frameRate_) vsyncHolds_ = false;
    checkStart_ = now;
    checkedFlips_ = 0;
}

} // namespace platform
