// The one loop every mode runs in: the mode's set-up, its passes paced by one clock, the end test and its end.
#pragma once

#include <optional>

#include "platform/runtime.h"
#include "platform/termination.h"
#include "platform/windows.h"

namespace app {

// How a mode's passes are paced: by one clock, either the screen's flip or a
// window's timer.
struct Pacing {
    // Paced by the screen's flip, held to this many frames a second: every
    // pass is a frame. 0 for a mode paced by a timer.
    int framesPerSecond = 0;
    // Paced by the timer of this window number (not -1), ticking every
    // timerMilliseconds: one pass per window message, a frame on the tick.
    int timerWindow = -1;
    int timerMilliseconds = 0;
};

// What one pass asks of the mode.
enum class Step {
    Frame,            // draw a frame
    Reshape,          // follow a change of size
    ReshapeThenFrame, // follow any change of size, then draw a frame
    Nothing,          // a message that asks for nothing
    End,              // a message that ends the mode
};

// One pass: its step, and for a reshape of a mode in a window the window's new size.
struct Pass {
    Step step = Step::Nothing;
    std::optional<platform::WindowSize> newSize;
};

// A mode as the loop runs it: what it does at each stage, each function
// handed the mode's state (made by the loop, filled by setUp).
template <typename Settings, typename State>
struct Mode {
    // Everything before the first pass; false when the mode cannot run: the
    // loop then returns at once, without calling end.
    bool (*setUp)(platform::Runtime& rt, const Settings& settings, State& state);
    // One frame.
    void (*frame)(platform::Runtime& rt, State& state);
    // Follows a change of size: the new size of the mode's window, or, for a
    // mode paced by the flip, which nothing tells of a change, none (it looks
    // at its display itself). Null when the mode has nothing to follow. True
    // when its screen opened afresh (the flip's frame rate is then set again).
    bool (*reshape)(platform::Runtime& rt, State& state, const std::optional<platform::WindowSize>& newSize);
    // The end test after each frame; null when only window messages (or a
    // termination request) end the mode.
    bool (*endsAfterFrame)(platform::Runtime& rt, State& state);
    // After the last pass; null when whatever is left goes with the orderly exit.
    void (*end)(platform::Runtime& rt, State& state);
    Pacing pacing;
};

// True for the window messages that end a mode drawn in a window: a close
// request, the window's destruction (its host destroyed it, or went away) and
// the system's request to end (a termination request, how hosts on Linux stop
// us).
bool EndsOnMessage(platform::WindowMessage::Kind kind);
// After the set-up: the mode's clock started (the flip's frame rate, or the
// window's timer).
void StartPacing(platform::Runtime& rt, const Pacing& pacing);
// After the mode's screen opened afresh: the flip's frame rate set again.
void ResumePacing(platform::Runtime& rt, const Pacing& pacing);
// How often a mode paced by the flip is asked to follow a change of its
// display's size, which nothing tells it of: every this many passes (twice a
// second).
constexpr long kPassesBetweenSizeChecks = 30;
// What pass number pass (0 for the first) asks for. A mode paced by the
// flip: a frame at once, every kPassesBetweenSizeChecks passes after a
// reshape. A mode paced by a timer: the next window message waited for and
// read: the timer's tick asks for a frame, a new size of the mode's window
// for a reshape to that size, an ending message for the end, and any other
// message (paint, pointer motion, another window's size, ...) for nothing,
// so that the timer alone sets the pace.
Pass NextPass(platform::Runtime& rt, const Pacing& pacing, long pass);

// Runs a mode: set-up, passes until a step, the end test or a termination
// request ends it, then its end. Returns at once when the set-up fails.
template <typename Settings, typename State>
void RunMode(const Mode<Settings, State>& mode, platform::Runtime& rt, const Settings& settings)
{
    State state;
    // Until the first frame is drawn, a termination request ends the process at once.
    platform::EndAtOnceOnRequest(true);
    if (!mode.setUp(rt, settings, state)) {
        platform::EndAtOnceOnRequest(false);
        return;
    }
    StartPacing(rt, mode.pacing);
    for (long pass = 0;; ++pass) {
        const Pass next = NextPass(rt, mode.pacing, pass);
        const Step step = next.step;
        if (step == Step::End) break;
        if ((step == Step::Reshape || step == Step::ReshapeThenFrame) && mode.reshape &&
            mode.reshape(rt, state, next.newSize))
            ResumePacing(rt, mode.pacing);
        if (step == Step::Frame || step == Step::ReshapeThenFrame) {
            mode.frame(rt, state);
            platform::EndAtOnceOnRequest(false);
            if (mode.endsAfterFrame && mode.endsAfterFrame(rt, state)) break;
        }
        // A termination request is seen within a pass; the owner of the process then ends it in order.
        if (platform::TerminationRequested()) break;
    }
    if (mode.end) mode.end(rt, state);
}

} // namespace app
