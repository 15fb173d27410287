// Frame pacing for the SDL screen: the frame-rate limit, and the watch on a retrace wait that does not wait.
#include "platform/sdl/sdl_pacing.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

namespace {

// The last stretch of a held frame that is polled rather than slept.
constexpr double kPollMicroseconds = 300.0;

} // namespace

void FramePacer::Start(bool vsyncActive, int refreshRate)
{
    refreshRate_ = refreshRate;
    lastFlip_ = 0;
    checkStart_ = 0;
    checkedFlips_ = 0;
    vsyncHolds_ = vsyncActive;
}

void FramePacer::SetFrameRate(int framesPerSecond) { frameRate_ = std::max(0, framesPerSecond); }

void FramePacer::Reset()
{
    frameRate_ = 0;
    refreshRate_ = 0;
}

void FramePacer::HoldFrame()
{
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    if (frameRate_ > 0 && !(vsyncHolds_ && refreshRate_ == frameRate_) && lastFlip_ != 0) {
        // Sleep to just short of the frame's end (Linux sleeps to a few
        // tens of microseconds), then poll the counter for the rest: the
        // pace of a 2 ms poll at a fraction of its processor time.
        const Uint64 frameTicks = frequency / static_cast<Uint64>(frameRate_);
        const Uint64 spent = SDL_GetPerformanceCounter() - lastFlip_;
        const double restUs =
            (static_cast<double>(frameTicks) - static_cast<double>(spent)) * 1e6 / static_cast<double>(frequency);
        if (restUs > kPollMicroseconds) {
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(restUs - kPollMicroseconds)));
        }
        while (SDL_GetPerformanceCounter() - lastFlip_ < frameTicks) {
        }
    }
    lastFlip_ = SDL_GetPerformanceCounter();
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
