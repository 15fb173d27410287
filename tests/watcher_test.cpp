// Tests of the idle watcher's decisions against a recording watch: when the scene starts and ends, the timer, the end.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/idle.h"
#include "watcher/watcher.h"

namespace {

using platform::IdleEvent;
using Batches = std::vector<std::vector<IdleEvent>>;
using Calls = std::vector<std::string>;

// The text "0.1" given to RunIdleWatcher below is this same period in minutes: 0.1 x 60000 = 6000.
// The expected "Begin 6000" and "SetTimer 6000" strings spell the number out, so they must change
// with it.
constexpr std::uint32_t kIdleMs = 6000;

// Hands out the scripted batches of events, one per wait, then an end
// request; records every call the watcher makes.
class RecordingWatch final : public platform::IdleWatch {
public:
    RecordingWatch(Batches batches, bool begins = true, bool sceneStarts = true)
        : batches_(batches.begin(), batches.end()), begins_(begins), sceneStarts_(sceneStarts)
    {
    }

    // The call is recorded before the result is known, so a refused start still leaves "Begin
    // 6000" in calls.
    bool Begin(std::uint32_t idleMs, std::string& name) override
    {
        calls.push_back("Begin " + std::to_string(idleMs));
        name = "recorded";
        return begins_;
    }
    // Events are appended and nothing is cleared. Once the script has run out, every further wait
    // gives EndRequested again, so a watcher that waits once more for its scene to end still gets
    // an answer.
    void Wait(std::vector<IdleEvent>& events) override
    {
        ++waits;
        // Pending events go in ahead of the check for an empty script; otherwise the SceneEnded of
        // a scene ended in reply to the last batch would be lost.
        events.insert(events.end(), pending_.begin(), pending_.end());
        pending_.clear();
        if (batches_.empty()) {
            events.push_back(IdleEvent::EndRequested);
            return;
        }
        events.insert(events.end(), batches_.front().begin(), batches_.front().end());
        batches_.pop_front();
    }
    void SetTimer(std::uint32_t ms) override { calls.push_back("SetTimer " + std::to_string(ms)); }
    void CancelTimer() override { calls.push_back("CancelTimer"); }
    bool StartScene() override
    {
        calls.push_back("StartScene");
        return sceneStarts_;
    }
    // The scene's end is not reported at once but by the next Wait, before that wait's scripted
    // batch: an EndScene in reply to {Locked} makes the next wait give SceneEnded, then Unlocked.
    void EndScene() override
    {
        calls.push_back("EndScene");
        pending_.push_back(IdleEvent::SceneEnded);
    }

    Calls calls;
    // Tells a watcher that returned without waiting from one that waited and made no calls, which
    // look alike in calls.
    int waits = 0;

private:
    std::deque<std::vector<IdleEvent>> batches_;
    std::vector<IdleEvent> pending_;
    bool begins_;
    bool sceneStarts_;
};

TEST(IdleWatcherMinutes, PlainDecimalNumbersOnly)
{
    // Digits are needed on both sides of a point. 0.00001 minutes is 0.6 ms and gives 1, while
    // 0.0000001 is 0.006 ms and counts as nothing. The longest period taken is 10080 minutes,
    // seven days.
    const struct {
        const char* text;
        std::optional<std::uint32_t> ms;
    } cases[] = {
        {"10", 600000},
        {"0.1", 6000},
        {"2.5", 150000},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"0", std::nullopt},
        {"0.0000001", std::nullopt},
        {"0.00001", 1},
        {"10080", 604800000},
        {"10081", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1e3", std::nullopt},
        {"inf", std::nullopt},
        {"", std::nullopt},
        {"5 ", std::nullopt},
        {"0,5", std::nullopt},
        {"007", 420000},
    };
    for (const auto& c : cases) EXPECT_EQ(watcher::IdleMillisecondsFor(c.text), c.ms) << '"' << c.text << '"';
}

struct Scenario {
    const char* name;
    Batches batches;
    Calls calls; // after "Begin 6000", until the scripted end request
};

TEST(IdleWatcher, Scenarios)
{
    using E = IdleEvent;
    // A scene still running when the script runs out accounts for the last EndScene: in the first
    // scenario input ended the first scene by itself, so only the second needs the call. After a
    // lock or a lost signal the EndScene comes earlier and must not be repeated. A TimerFired
    // after CancelTimer stands for a late timer, which must start nothing.
    const Scenario scenarios[] = {
        {"idle starts the scene; after input the next idle period starts it again",
         {{E::Idle}, {E::Active, E::SceneEnded}, {E::Idle}},
         {"StartScene", "StartScene", "EndScene"}},
        {"a scene that ended by itself waits for the next idle period",
         {{E::Idle}, {E::SceneEnded}, {E::TimerFired}, {E::Active}, {E::Idle}},
         {"StartScene", "StartScene", "EndScene"}},
        {"locked at start: no scene until unlocked and idle again",
         {{E::Locked}, {E::Idle}, {E::Active, E::Unlocked}, {E::Idle}},
         {"StartScene", "EndScene"}},
        {"a lock ends the running scene, and unlocking starts none",
         {{E::Idle}, {E::Locked}, {E::Unlocked}, {E::Active}},
         {"StartScene", "EndScene"}},
        {"an inhibitor keeps the scene back; its end counts the period anew",
         {{E::Inhibited}, {E::Idle}, {E::Uninhibited}, {E::TimerFired}},
         {"SetTimer 6000", "StartScene", "EndScene"}},
        {"input before the period after an inhibition has run out: no scene",
         {{E::Inhibited, E::Idle}, {E::Uninhibited}, {E::Active}, {E::TimerFired}},
         {"SetTimer 6000", "CancelTimer"}},
        {"an inhibitor ending while the user is there sets no timer",
         {{E::Inhibited}, {E::Uninhibited}, {E::Idle}},
         {"StartScene", "EndScene"}},
        {"a lock during the period after an inhibition cancels it",
         {{E::Inhibited, E::Idle, E::Uninhibited}, {E::Locked}, {E::TimerFired}},
         {"SetTimer 6000", "CancelTimer"}},
        {"an inhibitor taken while the scene runs leaves it running",
         {{E::Idle}, {E::Inhibited}, {E::Uninhibited}},
         {"StartScene", "EndScene"}},
        {"the desktop's signal lost: the scene ends, and the watcher",
         {{E::Idle}, {E::SignalLost}, {E::Idle}},
         {"StartScene", "EndScene"}},
    };
    for (const Scenario& s : scenarios) {
        RecordingWatch watch(s.batches);
        watcher::RunIdleWatcher(watch, kIdleMs, "0.1");
        // The whole list is compared, so an extra, missing or misplaced call fails the scenario,
        // timer calls included.
        Calls expected{"Begin 6000"};
        expected.insert(expected.end(), s.calls.begin(), s.calls.end());
        EXPECT_EQ(watch.calls, expected) << s.name;
    }
}

TEST(IdleWatcher, AnEndRequestWithoutASceneEndsAtOnce)
{
    RecordingWatch watch({});
    watcher::RunIdleWatcher(watch, kIdleMs, "0.1");
    EXPECT_EQ(watch.calls, Calls{"Begin 6000"});
    // With no scene running there is no SceneEnded to wait for, so the first wait is also the
    // last.
    EXPECT_EQ(watch.waits, 1);
}

TEST(IdleWatcher, WithoutAnIdleSignalItWaitsForNothing)
{
    // The scripted Idle would start a scene if the watcher waited in spite of the failed Begin.
    RecordingWatch watch({{IdleEvent::Idle}}, false);
    watcher::RunIdleWatcher(watch, kIdleMs, "0.1");
    EXPECT_EQ(watch.calls, Calls{"Begin 6000"});
    EXPECT_EQ(watch.waits, 0);
}

TEST(IdleWatcher, ASceneThatCannotStartIsTriedAgainAtTheNextIdlePeriodOnly)
{
    using E = IdleEvent;
    // The failed start at the first Idle is not repeated on TimerFired; only Active followed by
    // Idle brings the second StartScene. No EndScene follows, as no scene ever ran.
    RecordingWatch watch({{E::Idle}, {E::TimerFired}, {E::Active}, {E::Idle}}, true, false);
    watcher::RunIdleWatcher(watch, kIdleMs, "0.1");
    EXPECT_EQ(watch.calls, (Calls{"Begin 6000", "StartScene", "StartScene"}));
}

} // namespace
