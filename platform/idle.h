// The idle watcher's services: the desktop's signals (no input for a while, the session locked, idle inhibited), the scene as a child process, the waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// What the desktop and the process report to the idle watcher.
enum class IdleEvent {
    Idle,         // no keyboard or pointer input for the period asked for
    Active,       // input again after Idle
    Locked,       // the session's lock screen came up
    Unlocked,     // and went away
    Inhibited,    // an application holds the session's idle back (a video player)
    Uninhibited,  // no application does any more
    TimerFired,   // the timer set with IdleWatch::SetTimer ran out
    SceneEnded,   // the scene's process ended
    EndRequested, // SIGTERM, SIGINT or SIGHUP
    SignalLost,   // the desktop's connection went away (the session ended)
};

// One source of the desktop's events, waited on beside the others. The idle
// signals (a Wayland protocol, Mutter's IdleMonitor, the X screen saver
// extension) report Idle and Active; the session's state (its lock, its
// inhibitors) reports the others.
class IdleSource {
public:
    virtual ~IdleSource() = default;
    // What it is, for the line that says which signal the watcher follows.
    virtual std::string Name() const = 0;
    // Connects and starts watching for periods of idleMs without input; false,
    // having said nothing, when this desktop does not offer it. A source
    // reports the state it finds at once (a session already locked).
    virtual bool Begin(std::uint32_t idleMs) = 0;
    // The descriptors to wait on until the next Collect, and the longest
    // wait before it (milliseconds, lowered from timeoutMs; -1: no limit).
    virtual void PrepareWait(std::vector<int>& descriptors, int& timeoutMs) = 0;
    // After the wait (whatever woke it): appends what happened.
    virtual void Collect(std::vector<IdleEvent>& events) = 0;
};

// Everything the watcher does, as it sees it: the desktop's events, one
// timer, and the scene, started as a child process of the program's own
// file (never through a shell).
class IdleWatch {
public:
    virtual ~IdleWatch() = default;
    // Takes the first idle signal of the desktop that begins, and the session's
    // state sources that do; the chosen signal's name in signalName. False when
    // no idle signal begins.
    virtual bool Begin(std::uint32_t idleMs, std::string& signalName) = 0;
    // Waits until at least one event, and appends them in order.
    virtual void Wait(std::vector<IdleEvent>& events) = 0;
    // TimerFired after ms; a second call sets it anew. CancelTimer: none.
    virtual void SetTimer(std::uint32_t ms) = 0;
    virtual void CancelTimer() = 0;
    // Starts the scene (the program with "/s"); false, said why, when it cannot.
    virtual bool StartScene() = 0;
    // Asks the scene to end, and makes sure it has ended within a second
    // (SIGTERM, then SIGKILL); SceneEnded follows. Nothing when none runs.
    virtual void EndScene() = 0;
};

} // namespace platform
