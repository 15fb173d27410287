// The mode loop's pacing and end: the clock of each mode, and what a window message asks for.
#include "app/mode_loop.h"

#include "platform/screen.h"
#include "platform/windows.h"

namespace app {

namespace {

constexpr int kFrameTimer = 1;

bool PacedByTimer(const Pacing& pacing)
{
    return pacing.timerWindow >= 0;
}

} // namespace

bool EndsOnMessage(platform::WindowMessage::Kind kind)
{
    using Kind = platform::WindowMessage::Kind;
    return kind == Kind::CloseRequest || kind == Kind::Gone || kind == Kind::EndOfSession;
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

Pass NextPass(platform::Runtime& rt, const Pacing& pacing, long pass)
{
    if (!PacedByTimer(pacing))
        return Pass{pass > 0 && pass % kPassesBetweenSizeChecks == 0 ? Step::ReshapeThenFrame : Step::Frame, {}};
    const platform::WindowMessage message = rt.windows->WaitWindowEvent();
    if (EndsOnMessage(message.kind)) return Pass{Step::End, {}};
    switch (message.kind) {
    case platform::WindowMessage::Kind::Tick:
        return Pass{Step::Frame, {}};
    case platform::WindowMessage::Kind::NewSize:
        if (message.window != rt.windows->WindowID(pacing.timerWindow)) break;
        return Pass{Step::Reshape, message.size};
    default:
        break;
    }
    return Pass{Step::Nothing, {}};
}

} // namespace app
