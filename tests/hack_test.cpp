// Tests of the scene as a screen-saver host's module against fakes: its windows, its screen at the window's size, its passes and its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/modes.h"
#include "helpers/fake_runtime.h"
#include "helpers/fake_sound.h"
#include "helpers/fake_windows.h"
#include "platform/music_lock.h"
#include "scene/hack.h"

namespace {

using hv::test::FakePreviewRuntime;
using hv::test::FakeWindows;
using Calls = std::vector<std::string>;

constexpr platform::WindowHandle kHost = 0x600008;
const platform::WindowHandle kDrawing = FakeWindows::HandleOf(1);
const platform::WindowHandle kOwn = FakeWindows::HandleOf(0);

std::string Num(unsigned long long v)
{
    return std::to_string(v);
}

scene::HackSettings Where(scene::HackWindow where, platform::WindowHandle window = 0)
{
    scene::HackSettings settings;
    settings.where = where;
    settings.window = window;
    settings.music = {1, 50};
    settings.display = ":0";
    return settings;
}

// The fake's windows answer with sizes: the host's, and ours inside it at the same size.
void Sizes(FakeWindows& windows, platform::WindowHandle host, int w, int h)
{
    windows.hosts[host] = {w, h};
    windows.hosts[kDrawing] = {w, h};
}

struct WhereCase {
    const char* name;
    scene::HackWindow where;
    platform::WindowHandle window;
    platform::WindowHandle host; // the window ours fills
    Calls windowCalls;
};

TEST(HackSetUp, FillsTheHostsWindowWithOursAndDrawsInItAtItsSize)
{
    const WhereCase cases[] = {
        {"given", scene::HackWindow::Given, kHost, kHost, {"OpenWindow 1 0 0 0 0 '' 3 " + Num(kHost)}},
        {"root",
         scene::HackWindow::Root,
         0,
         FakeWindows::kRoot,
         {"DesktopWindow", "OpenWindow 1 0 0 0 0 '' 3 " + Num(FakeWindows::kRoot)}},
        {"own",
         scene::HackWindow::Own,
         0,
         kOwn,
         {"OpenWindow 0 0 0 960 540 'Hollyvane Christmas' 0 0", "OpenWindow 1 0 0 0 0 '' 3 " + Num(kOwn)}},
    };
    for (const WhereCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakePreviewRuntime rt;
        Sizes(rt.windows, c.host, 640, 400);
        scene::HackState state;
        ASSERT_TRUE(scene::SetUpHack(rt.runtime, Where(c.where, c.window), state));
        EXPECT_EQ(rt.log.Only({"DesktopWindow", "OpenWindow "}), c.windowCalls);
        EXPECT_EQ(rt.windows.windows[1].parent, c.host);
        EXPECT_EQ(state.drawing, kDrawing);
        EXPECT_EQ(rt.log.Only({"OpenScreen", "OpenWindowedScreen", "MakeScreenTopmost"}),
                  (Calls{"OpenWindowedScreen " + Num(kDrawing) + " 0 0 640 400 stretch 0 0"}));
        // The scene's own layout for a display of that size: the band from y 40.
        EXPECT_EQ(state.scene.layout.room.roomTop, 40);
        EXPECT_EQ(rt.screen.SpriteWidth(101), 640);
        EXPECT_EQ(rt.screen.SpriteHeight(101), 320);
        EXPECT_TRUE(rt.log.Only({"ExamineKeyboard", "ExamineMouse", "ReleaseMouse"}).empty());
    }
}

TEST(HackSetUp, WithoutAWindowToDrawInNothingIsShown)
{
    const struct {
        const char* name;
        scene::HackWindow where;
        bool hostExists;
        bool windowsOpen;
    } cases[] = {
        {"no such window", scene::HackWindow::Given, false, true},
        {"our window cannot be made", scene::HackWindow::Given, true, false},
        {"no window of our own", scene::HackWindow::Own, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePreviewRuntime rt;
        if (c.hostExists) Sizes(rt.windows, c.where == scene::HackWindow::Own ? kOwn : kHost, 640, 400);
        rt.windows.windowOpens = c.windowsOpen;
        scene::HackState state;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(scene::SetUpHack(rt.runtime, Where(c.where, kHost), state));
        EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("hollyvane-christmas: ", 0), 0u);
        EXPECT_TRUE(rt.log.Only({"OpenWindowedScreen", "LoadSprite"}).empty());
    }
}

// What a pass does for each message: the timer's tick draws, a new size of
// our window reaches the reshape with that size, only the host's messages end
// the hack.
TEST(HackRun, DrawsOnTheTimerFollowsItsWindowsSizeEndsOnlyWhenTheHostEndsIt)
{
    using Kind = platform::WindowMessage::Kind;
    const std::string opened = "OpenWindowedScreen " + Num(kDrawing) + " 0 0 ";
    const struct {
        const char* name;
        platform::WindowMessage message;
        bool goesOn;
        int flips;
        Calls screens;
    } cases[] = {
        {"tick", hv::test::Tick(), true, 1, {opened + "640 400 stretch 0 0"}},
        {"our window's new size",
         hv::test::NewSize(scene::kHackWindow, 800, 450),
         true,
         0,
         {opened + "640 400 stretch 0 0", opened + "800 450 stretch 0 0"}},
        {"something else", hv::test::Message(Kind::Other), true, 0, {opened + "640 400 stretch 0 0"}},
        {"close request", hv::test::Message(Kind::CloseRequest), false, 0, {opened + "640 400 stretch 0 0"}},
        {"window gone", hv::test::Message(Kind::Gone), false, 0, {opened + "640 400 stretch 0 0"}},
        {"termination request", hv::test::Message(Kind::EndOfSession), false, 0, {opened + "640 400 stretch 0 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePreviewRuntime rt;
        Sizes(rt.windows, kHost, 640, 400);
        rt.windows.messages = {c.message, hv::test::Message(Kind::EndOfSession)};
        app::RunHack(rt.runtime, Where(scene::HackWindow::Given, kHost));
        EXPECT_EQ(rt.log.Only({"WaitWindowEvent"}).size(), c.goesOn ? 2u : 1u);
        EXPECT_EQ(rt.screen.flips, c.flips);
        EXPECT_EQ(rt.log.Only({"OpenWindowedScreen"}), c.screens);
        EXPECT_TRUE(rt.log.Only({"ExamineKeyboard", "ExamineMouse", "ReleaseMouse", "SetFrameRate"}).empty());
    }
}

// A change of the window's size lays the scene out as a fresh start at that size would.
TEST(HackReshape, FollowsTheWindowsSize)
{
    const struct {
        int w, h;
    } sizes[] = {{480, 360}, {300, 560}, {1000, 300}, {1920, 1080}};
    FakePreviewRuntime rt;
    Sizes(rt.windows, kHost, 640, 400);
    scene::HackState state;
    ASSERT_TRUE(scene::SetUpHack(rt.runtime, Where(scene::HackWindow::Given, kHost), state));
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        rt.log.Clear();
        scene::HackReshape(rt.runtime, state, platform::WindowSize{size.w, size.h});
        EXPECT_EQ(rt.log.Only({"CloseScreen", "OpenWindowedScreen", "SetFrameRate"}),
                  (Calls{"CloseScreen", "OpenWindowedScreen " + Num(kDrawing) + " 0 0 " + std::to_string(size.w) + " " +
                                            std::to_string(size.h) + " stretch 0 0"}));

        FakePreviewRuntime fresh;
        Sizes(fresh.windows, kHost, size.w, size.h);
        scene::HackState expected;
        ASSERT_TRUE(scene::SetUpHack(fresh.runtime, Where(scene::HackWindow::Given, kHost), expected));
        EXPECT_EQ(state.scene.layout.scale, expected.scene.layout.scale);
        EXPECT_EQ(state.scene.layout.room.roomTop, (size.h - size.w / 2) / 2);
        EXPECT_EQ(state.scene.layout.room.roomTop, expected.scene.layout.room.roomTop);
        EXPECT_EQ(state.scene.layout.room.faceX, expected.scene.layout.room.faceX);
        EXPECT_EQ(state.scene.layout.room.faceY, expected.scene.layout.room.faceY);
        EXPECT_EQ(state.scene.layout.room.handX, expected.scene.layout.room.handX);
        EXPECT_EQ(state.scene.layout.room.handPivotY, expected.scene.layout.room.handPivotY);
        EXPECT_EQ(state.scene.layout.snowArea.width, size.w);
        EXPECT_EQ(state.scene.layout.snowArea.maxSize, expected.scene.layout.snowArea.maxSize);
        for (int sprite : {101, 103, 104, 105, 107}) {
            EXPECT_EQ(rt.screen.SpriteWidth(sprite), fresh.screen.SpriteWidth(sprite)) << sprite;
            EXPECT_EQ(rt.screen.SpriteHeight(sprite), fresh.screen.SpriteHeight(sprite)) << sprite;
        }
    }
    // The same size again changes nothing.
    rt.log.Clear();
    scene::HackReshape(rt.runtime, state, platform::WindowSize{1920, 1080});
    EXPECT_TRUE(rt.log.Only({"CloseScreen", "OpenWindowedScreen"}).empty());
}

// A lock another instance holds.
class HeldLock : public platform::MusicLock {
public:
    bool free = false;
    bool TryHoldMusic(const std::string&) override { return free; }
    void ReleaseMusic() override {}
};

// The whole run: the music plays through the shared lock, or not at all in a preview pane.
TEST(RunHack, MusicGoesThroughTheLockAndAPreviewPaneIsSilent)
{
    const struct {
        const char* name;
        bool silent;
        bool lockFree;
        Calls sound;
    } cases[] = {
        {"plays", false, true, {"Init", "Ogg", "Load 1"}},
        {"another instance plays", false, false, {}},
        {"preview pane", true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePreviewRuntime rt;
        hv::test::FakeSound sound;
        HeldLock lock;
        lock.free = c.lockFree;
        rt.runtime.sound = &sound;
        rt.runtime.musicLock = &lock;
        Sizes(rt.windows, kHost, 640, 400);
        scene::HackSettings settings = Where(scene::HackWindow::Given, kHost);
        settings.silent = c.silent;
        rt.windows.messages = {hv::test::Tick(), hv::test::Tick(),
                               hv::test::Message(platform::WindowMessage::Kind::EndOfSession)};
        app::RunHack(rt.runtime, settings);
        const Calls heard(sound.calls.begin(), sound.calls.begin() + std::min<std::size_t>(3, sound.calls.size()));
        EXPECT_EQ(heard, c.sound);
        EXPECT_EQ(rt.screen.flips, 2);
    }
}

} // namespace
