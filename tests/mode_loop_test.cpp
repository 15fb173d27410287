// Tests of the mode loop against a recording mode: set-up, pacing, what each message asks for, the end.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/mode_loop.h"
#include "helpers/fake_windows.h"
#include "platform/termination.h"
#include "platform/windows.h"

namespace {

using hv::test::FakePreviewRuntime;
using Calls = std::vector<std::string>;

// What the recording mode is told to do; its steps go into the runtime's call log.
struct Script {
    hv::test::CallLog* log = nullptr;
    bool setUpSucceeds = true;
    int endAfterFrames = -1; // the end test says yes after this many frames; never when -1
    bool reshapeOpensScreen = false;
    int requestInFrame = -1; // a termination request arrives in the set-up (0) or in this frame; never when -1
};

struct Recorded {
    Script script;
    int frames = 0;
};

app::Mode<Script, Recorded> RecordingMode(const app::Pacing& pacing)
{
    return {
        [](platform::Runtime&, const Script& script, Recorded& state) {
            state.script = script;
            script.log->Add("mode: set-up");
            if (script.requestInFrame == 0) std::raise(SIGTERM);
            return script.setUpSucceeds;
        },
        [](platform::Runtime&, Recorded& state) {
            ++state.frames;
            state.script.log->Add("mode: frame");
            if (state.frames == state.script.requestInFrame) std::raise(SIGTERM);
        },
        [](platform::Runtime&, Recorded& state, const std::optional<platform::WindowSize>& size) {
            state.script.log->Add(size ? "mode: reshape to " + std::to_string(size->width) + " x " +
                                             std::to_string(size->height)
                                       : std::string("mode: reshape"));
            return state.script.reshapeOpensScreen;
        },
        [](platform::Runtime&, Recorded& state) {
            state.script.log->Add("mode: end test");
            return state.frames == state.script.endAfterFrames;
        },
        [](platform::Runtime&, Recorded& state) { state.script.log->Add("mode: end"); },
        pacing,
    };
}

const app::Pacing kByFlips{60, -1, 0};
const app::Pacing kByTimer{0, 1, 16};

using Kind = platform::WindowMessage::Kind;
using hv::test::Message;
using hv::test::NewSize;
using hv::test::Tick;

std::string Waited(const platform::WindowMessage& message)
{
    return "WaitWindowEvent " + hv::test::Describe(message);
}

TEST(ModeLoop, PacesEachModeByOneClockAndAsksOfItWhatEachPassCallsFor)
{
    const struct {
        const char* name;
        app::Pacing pacing;
        Script script;
        std::vector<platform::WindowMessage> messages;
        Calls steps;
    } cases[] = {
        {"the flip paces, the end test after each frame ends",
         kByFlips,
         {nullptr, true, 3},
         {},
         {"mode: set-up", "SetFrameRate 60", "mode: frame", "mode: end test", "mode: frame", "mode: end test",
          "mode: frame", "mode: end test", "mode: end"}},
        {"a timer paces: the tick draws, a new size of the mode's window reshapes to it, other messages (and "
         "another window's size) ask for nothing",
         kByTimer,
         {nullptr, true, -1},
         {Tick(), NewSize(1, 640, 480), NewSize(2, 800, 600), Message(Kind::Other), Tick(),
          Message(Kind::CloseRequest)},
         {"mode: set-up", "AddWindowTimer 1 1 16", Waited(Tick()), "mode: frame", "mode: end test",
          Waited(NewSize(1, 640, 480)), "mode: reshape to 640 x 480", Waited(NewSize(2, 800, 600)),
          Waited(Message(Kind::Other)), Waited(Tick()), "mode: frame", "mode: end test",
          Waited(Message(Kind::CloseRequest)), "mode: end"}},
        {"a set-up that fails ends the mode at once", kByTimer, {nullptr, false, -1}, {Tick()}, {"mode: set-up"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePreviewRuntime rt;
        rt.windows.windows[1] = {}; // the mode's window, which its set-up would open
        rt.windows.windows[2] = {};
        rt.windows.messages.assign(c.messages.begin(), c.messages.end());
        Script script = c.script;
        script.log = &rt.log;
        app::RunMode(RecordingMode(c.pacing), rt.runtime, script);
        EXPECT_EQ(rt.log.Only({"mode: ", "Set", "AddWindowTimer", "WaitWindowEvent"}), c.steps);
    }
}

// Nothing tells a mode paced by the flip that its display changed size:
// every so many passes it is asked to follow before its frame; when its
// screen opened afresh, the flip's frame rate is set again.
TEST(ModeLoop, AModePacedByTheFlipFollowsItsDisplaysSizeNowAndThen)
{
    for (bool opensScreen : {false, true}) {
        SCOPED_TRACE(opensScreen);
        FakePreviewRuntime rt;
        const int frames = 2 * static_cast<int>(app::kPassesBetweenSizeChecks) + 10;
        Script script{&rt.log, true, frames, opensScreen};
        app::RunMode(RecordingMode(kByFlips), rt.runtime, script);
        Calls expected{"SetFrameRate 60"};
        for (int pass = 0; pass < frames; ++pass) {
            if (pass > 0 && pass % app::kPassesBetweenSizeChecks == 0) {
                expected.push_back("mode: reshape");
                if (opensScreen) expected.push_back("SetFrameRate 60");
            }
            expected.push_back("mode: frame");
        }
        EXPECT_EQ(rt.log.Only({"mode: frame", "mode: reshape", "SetFrameRate"}), expected);
    }
}

// A close request, the window's destruction and the system's request to end
// each end a mode in a window; nothing else does.
TEST(ModeLoop, EndingMessagesEndTheMode)
{
    for (Kind kind : {Kind::CloseRequest, Kind::Gone, Kind::EndOfSession}) {
        SCOPED_TRACE(hv::test::Describe(Message(kind)));
        FakePreviewRuntime rt;
        rt.windows.messages = {Message(Kind::Other), Message(kind), Tick()};
        Script script{&rt.log, true, -1};
        app::RunMode(RecordingMode(kByTimer), rt.runtime, script);
        EXPECT_TRUE(app::EndsOnMessage(kind));
        EXPECT_EQ(rt.log.Count("mode: end"), 1);
        EXPECT_EQ(rt.windows.messages.size(), 1u);
    }
    for (Kind kind : {Kind::Tick, Kind::NewSize, Kind::Other})
        EXPECT_FALSE(app::EndsOnMessage(kind)) << hv::test::Describe(Message(kind));
}

// A termination request: before the first frame is drawn it ends the
// process at once with code 0 (a request noted before the mode began, one
// during its set-up, one in its first frame); after that the mode ends in
// order within the pass, and the owner of the process ends it. Each case in
// a process of its own, since a request stays noted.
TEST(ModeLoopDeathTest, ATerminationRequestEndsTheProcessAtOnceBeforeTheFirstFrameAndTheModeWithinAPassAfter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kModeReturned = 3;
    const Calls inOrder{"mode: set-up", "mode: frame", "mode: end test", "mode: frame", "mode: end test", "mode: end"};
    const struct {
        const char* name;
        bool before; // noted before the mode began
        int requestInFrame;
        int exitCode;
    } cases[] = {
        {"noted before the mode began", true, -1, 0},
        {"during the set-up", false, 0, 0},
        {"in the first frame", false, 1, 0},
        {"in the second frame", false, 2, kModeReturned},
    };
    for (const app::Pacing& pacing : {kByFlips, kByTimer}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto run = [&c, &pacing, &inOrder] {
                platform::WatchTerminationRequests();
                FakePreviewRuntime rt;
                rt.windows.messages = {Tick(), Tick(), Tick()};
                Script script{&rt.log, true, -1, false, c.requestInFrame};
                if (c.before) std::raise(SIGTERM);
                app::RunMode(RecordingMode(pacing), rt.runtime, script);
                const Calls steps = rt.log.Only({"mode: "});
                for (const std::string& step : steps) std::fprintf(stderr, "%s\n", step.c_str());
                std::_Exit(platform::TerminationRequested() && steps == inOrder ? kModeReturned : 1);
            };
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.exitCode), "");
        }
    }
}

} // namespace
