// The idle watcher's decisions and its loop.
#include "watcher/watcher.h"

#include <vector>

#include "platform/log.h"

namespace watcher {

namespace {

constexpr std::uint64_t kMillisecondsPerMinute = 60000;
// In milliseconds this is 604800000, which fits the 32-bit result of IdleMillisecondsFor.
constexpr std::uint64_t kMostMinutes = 7 * 24 * 60;
constexpr int kMostFractionDigits = 6;

bool Digit(char c)
{
    return c >= '0' && c <= '9';
}

bool MayStart(const WatcherState& state)
{
    return state.idle && !state.locked && !state.inhibited && !state.scene;
}

// Marks the scene as running before it has been launched; Carry takes the mark back if the launch
// fails.
void StartIfMay(WatcherState& state, WatcherStep& step)
{
    if (!MayStart(state)) return;
    state.scene = true;
    step.startScene = true;
}

void CancelTimer(WatcherState& state, WatcherStep& step)
{
    if (!state.timer) return;
    state.timer = false;
    step.cancelTimer = true;
}

// Carries one step out; true when the watcher is to end.
bool Carry(platform::IdleWatch& watch, WatcherState& state, const WatcherStep& step)
{
    if (step.cancelTimer) watch.CancelTimer();
    if (step.setTimer) watch.SetTimer(state.idleMs);
    if (step.endScene) watch.EndScene();
    if (step.startScene && !watch.StartScene()) {
        // Not tried again before the next idle period.
        state.scene = false;
        // With idle cleared too, the end of an inhibition sets no timer for this same absence.
        state.idle = false;
    }
    return step.exit;
}

} // namespace

std::optional<std::uint32_t> IdleMillisecondsFor(const std::string& minutes)
{
    std::size_t i = 0;
    std::uint64_t whole = 0;
    while (i < minutes.size() && Digit(minutes[i]) && whole <= kMostMinutes) whole = whole * 10 + (minutes[i++] - '0');
    // The loop stops at the first value above the limit, so a long run of digits can't overflow.
    // An empty text or a leading point leaves i at 0 and is refused.
    if (i == 0 || whole > kMostMinutes) return std::nullopt;
    // The fraction in millionths of a minute.
    std::uint64_t millionths = 0;
    if (i < minutes.size() && minutes[i] == '.') {
        ++i;
        int digits = 0;
        for (; i < minutes.size() && Digit(minutes[i]); ++i, ++digits)
            if (digits < kMostFractionDigits) millionths = millionths * 10 + (minutes[i] - '0');
        if (digits == 0) return std::nullopt;
        // Pads to six digits, so "2.5" gives 500000 millionths; digits past the sixth are checked
        // but dropped.
        for (; digits < kMostFractionDigits; ++digits) millionths *= 10;
    }
    if (i != minutes.size()) return std::nullopt;
    // Adding 500000 rounds to the nearest millisecond: "2.5" gives 120000 + 30000 = 150000, while
    // "0.000001" rounds to 0 and is refused below.
    const std::uint64_t ms = whole * kMillisecondsPerMinute + (millionths * kMillisecondsPerMinute + 500000) / 1000000;
    // The upper limit is tested again because a fraction can pass it: "10080.5" gets through the
    // check on whole.
    if (ms == 0 || ms > kMostMinutes * kMillisecondsPerMinute) return std::nullopt;
    return static_cast<std::uint32_t>(ms);
}

WatcherStep Decide(WatcherState& state, platform::IdleEvent event)
{
    using platform::IdleEvent;
    WatcherStep step;
    switch (event) {
    case IdleEvent::Idle:
        state.idle = true;
        StartIfMay(state, step);
        break;
    case IdleEvent::Active:
        state.idle = false;
        CancelTimer(state, step);
        break;
    case IdleEvent::Locked:
        state.locked = true;
        CancelTimer(state, step);
        // The scene flag stays set until SceneEnded arrives, so no second scene can start while
        // this one is closing.
        step.endScene = state.scene;
        break;
    case IdleEvent::Unlocked:
        // Unlocking was the user's input: the next scene waits for the next idle period.
        state.locked = false;
        break;
    case IdleEvent::Inhibited:
        // Holds back new starts only; a scene already running goes on.
        state.inhibited = true;
        CancelTimer(state, step);
        break;
    case IdleEvent::Uninhibited:
        state.inhibited = false;
        if (state.idle && !state.scene && !state.locked && !state.timer) state.timer = step.setTimer = true;
        break;
    case IdleEvent::TimerFired:
        // A firing may sit in the same batch as the event that cancelled the timer; the cleared
        // flag makes it count for nothing.
        if (!state.timer) break;
        state.timer = false;
        StartIfMay(state, step);
        break;
    case IdleEvent::SceneEnded:
        state.scene = false;
        // Without this, an inhibition ending after the scene would set the timer and bring the
        // scene back without a new Idle event.
        state.idle = false;
        break;
    case IdleEvent::EndRequested:
    case IdleEvent::SignalLost:
        step.endScene = state.scene;
        step.exit = true;
        break;
    }
    return step;
}

void RunIdleWatcher(platform::IdleWatch& watch, std::uint32_t idleMs, const std::string& minutes)
{
    std::string signal;
    if (!watch.Begin(idleMs, signal)) {
        platform::Log("idle watcher: this desktop offers no idle signal (ext_idle_notifier_v1, org_kde_kwin_idle, "
                      "org.gnome.Mutter.IdleMonitor or MIT-SCREEN-SAVER): nothing to watch");
        return;
    }
    platform::Log("idle watcher: the scene starts after %s minutes without input (%s)", minutes.c_str(),
                  signal.c_str());
    WatcherState state;
    state.idleMs = idleMs;
    std::vector<platform::IdleEvent> events;
    for (;;) {
        events.clear();
        watch.Wait(events);
        for (platform::IdleEvent event : events) {
            if (event == platform::IdleEvent::SignalLost) platform::Log("idle watcher: the desktop's signal is gone");
            // Each step is carried out before the next event is decided, so a failed start is
            // already in the state by then. On exit the rest of the batch is dropped.
            if (Carry(watch, state, Decide(state, event))) return;
        }
    }
}

} // namespace watcher
