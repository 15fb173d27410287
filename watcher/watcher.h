// The idle watcher: starts the scene once the user has left keyboard and pointer alone for a while, and ends it when the session locks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/idle.h"

namespace watcher {

// The watcher's period, in milliseconds, from the minutes the user gave: a
// plain decimal number ("10", "0.1", "2.5"), greater than 0 and at most a
// week. Nothing for anything else (a sign, an exponent, "inf", trailing text).
std::optional<std::uint32_t> IdleMillisecondsFor(const std::string& minutes);

// What the watcher knows of the session.
struct WatcherState {
    std::uint32_t idleMs = 0;
    bool idle = false;      // the desktop's idle signal says no input for idleMs
    bool locked = false;    // the lock screen is up
    bool inhibited = false; // an application holds idle back
    bool scene = false;     // the scene's process runs
    bool timer = false;     // counting idleMs from the end of an inhibition
};

// What to do about one event.
struct WatcherStep {
    bool startScene = false;
    bool endScene = false;
    bool setTimer = false; // to state.idleMs
    bool cancelTimer = false;
    bool exit = false;
};

// The watcher's decisions, one event at a time. The scene starts when the
// desktop reports idle while the session is neither locked nor inhibited and
// no scene runs; after a scene has ended (by input, or by itself) the next
// one waits for the next idle period. A lock ends a running scene. An
// inhibition ending while the user is still away counts the period anew from
// then, as the desktop's own screen saver does. A request to end, or the loss
// of the desktop, ends the scene and the watcher.
WatcherStep Decide(WatcherState& state, platform::IdleEvent event);

// Runs the watcher until it is asked to end; the text is the minutes as
// given (already checked by IdleMillisecondsFor). Says which signal it
// follows, or, when the desktop offers none, one line saying so.
void RunIdleWatcher(platform::IdleWatch& watch, std::uint32_t idleMs, const std::string& minutes);

} // namespace watcher
