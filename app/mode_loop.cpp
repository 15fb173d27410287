// The mode loop's pacing and end: the window callback, the clock of each mode, and what a window message asks for.
#include "app/mode_loop.h"

#include "platform/screen.h"
#include "platform/windows.h"

namespace app {

namespace {

constexpr int kFrameTimer = 1;

bool PacedByTimer(const Pacing& pacing) { return pacing.timerWindow >= 0; }

} // namespace

bool EndsOnMessage(int message)
{
    return message == platform::kMessageClose || message == platform::kMessageDestroy ||
           message == platform::kMessageEndSession;
}

void PrepareLoop(platform::Runtime& rt, const Pacing& pacing)
{
    if (!PacedByTimer(pacing)) return;
    platform::Windows& windows = *rt.windows;
    windows.SetWindowCallback([&windows](platform::WindowHandle window, int message, std::uintptr_t wParam,
                                         std::intptr_t lParam) -> std::intptr_t {
        if (EndsOnMessage(message)) return 0;
        return windows.DefWindowProc(window, message, wParam, lParam);
    });
}

void StartPacing(platform::Runtime& rt, const Pacing& pacing)
{
    if (PacedByTimer(pacing))
        rt.windows->AddWindowTimer(pacing.timerWindow, kFrameTimer, pacing.timerMilliseconds);
    else
        rt.screen->SetFrameRate(pacing.framesPerSecond);
}

void ResumePacing(platform::Runtime& rt, const Pacing& pacing)
{
    if (!PacedByTimer(pacing)) rt.screen->SetFrameRate(pacing.framesPerSecond);
}

Step NextStep(platform::Runtime& rt, const Pacing& pacing, long pass)
{
    if (!PacedByTimer(pacing))
        return pass > 0 && pass % kPassesBetweenSizeChecks == 0 ? Step::ReshapeThenFrame : Step::Frame;
    const int message = rt.windows->WaitWindowEvent();
    if (EndsOnMessage(message)) return Step::End;
    if (message == platform::kMessageSize) return Step::Reshape;
    if (message == platform::kMessageTimer) return Step::Frame;
    return Step::Nothing;
}

} // namespace app
