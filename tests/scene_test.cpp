// Tests of the full-screen scene: set-up on each display, calendar, its repaint on a new day, the layers of a frame and the end test.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "helpers/fake_runtime.h"
#include "helpers/fake_sound.h"
#include "app/modes.h"
#include "platform/instance_lock.h"
#include "platform/music_lock.h"
#include "scene/scene.h"

namespace {

using hv::test::DisplayedLayers;
using hv::test::DrawnPages;
using hv::test::FakeInput;
using hv::test::FakeRuntime;
using hv::test::Page;
using Calls = std::vector<std::string>;

scene::SceneSettings Display(int w, int h)
{
    return scene::SceneSettings{{w, h, 32, 60}, {0, 0}, ""};
}

// ---------------------------------------------------------------- set-up

struct SetUpCase {
    const char* name;
    int w, h;
    std::set<int> missing; // sprites whose load fails
    double scale;
    room::RoomLayout layout;
    int face, handW, handH; // displayed sizes of the clock sprites
    std::vector<int> pages; // room frames the calendar went onto
};

void PrintTo(const SetUpCase& c, std::ostream* os)
{
    *os << c.name;
}

const SetUpCase kSetUps[] = {
    {"Display1920x1080", 1920, 1080, {}, 0.9375, {60, 360, 127, 472, 258}, 262, 38, 131, {101, 102}},
    {"Display2560x1440", 2560, 1440, {}, 1.25, {80, 480, 170, 630, 345}, 350, 50, 175, {101, 102}},
    {"Display3840x2160", 3840, 2160, {}, 1.875, {120, 720, 255, 945, 517}, 525, 75, 262, {101, 102}},
    {"Display1280x1024", 1280, 1024, {}, 0.625, {192, 240, 256, 315, 343}, 175, 25, 88, {101, 102}},
    {"WiderThanTwoToOne", 3440, 1440, {}, 1.6796875, {-140, 645, -50, 847, 185}, 470, 67, 235, {101, 102}},
    // The art's usual width stands in for a first room frame that is missing.
    {"FirstRoomFrameMissing", 1920, 1080, {101}, 0.9375, {60, 360, 127, 472, 258}, 262, 38, 131, {102}},
    {"SecondRoomFrameMissing", 1920, 1080, {102}, 0.9375, {60, 360, 127, 472, 258}, 262, 38, 131, {101}},
};

class SceneSetUp : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(SceneSetUp, ScalesTheRoomPlacesTheClockAndPaintsTheCalendar)
{
    const SetUpCase& c = GetParam();
    FakeRuntime rt;
    rt.screen.failingLoads = c.missing;
    scene::SceneState state;
    ASSERT_TRUE(scene::SetUpScene(rt.runtime, Display(c.w, c.h), state));

    EXPECT_EQ(rt.log.Only({"OpenScreen", "MakeScreenTopmost", "SpriteQuality"}),
              (Calls{"OpenScreen " + std::to_string(c.w) + " " + std::to_string(c.h) + " 32 '' vsync 60",
                     "MakeScreenTopmost", "SpriteQuality 1"}));
    EXPECT_EQ(rt.log.Only({"LoadSprite"}).size(), 107u);
    EXPECT_EQ(state.layout.scale, c.scale);
    EXPECT_EQ(state.layout.room.roomTop, c.layout.roomTop);
    EXPECT_EQ(state.layout.room.faceX, c.layout.faceX);
    EXPECT_EQ(state.layout.room.faceY, c.layout.faceY);
    EXPECT_EQ(state.layout.room.handX, c.layout.handX);
    EXPECT_EQ(state.layout.room.handPivotY, c.layout.handPivotY);
    EXPECT_EQ(rt.screen.SpriteWidth(104), c.face);
    EXPECT_EQ(rt.screen.SpriteHeight(104), c.face);
    for (int hand : {105, 106, 107}) {
        EXPECT_EQ(rt.screen.SpriteWidth(hand), c.handW) << hand;
        EXPECT_EQ(rt.screen.SpriteHeight(hand), c.handH) << hand;
    }
    // The room frames and the backdrop across the display, at half its width.
    for (int sprite : {101, 102, 103}) {
        if (c.missing.count(sprite)) continue;
        EXPECT_EQ(rt.screen.SpriteWidth(sprite), c.w) << sprite;
        EXPECT_EQ(rt.screen.SpriteHeight(sprite), c.w / 2) << sprite;
    }
    std::vector<int> pages;
    for (const Page& page : DrawnPages(rt.log)) pages.push_back(page.sprite);
    EXPECT_EQ(pages, c.pages);
    // Flakes from 4 to 14 at the art's own width.
    EXPECT_EQ(state.layout.snowArea.minSize, room::RoundToInt(4 * c.scale));
    EXPECT_EQ(state.layout.snowArea.maxSize, room::RoundToInt(14 * c.scale));
    EXPECT_EQ(state.calendar.shownDate, "20261224");
    EXPECT_EQ(rt.screen.flips, 0);
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneSetUp, ::testing::ValuesIn(kSetUps),
                         [](const ::testing::TestParamInfo<SetUpCase>& p) { return std::string(p.param.name); });

TEST(SceneRun, SceneThatCannotOpenItsScreenReturnsAtOnce)
{
    FakeRuntime rt;
    rt.screen.openResult = 0;
    app::RunScene(rt.runtime, Display(1920, 1080));
    EXPECT_EQ(rt.log.calls, (Calls{"OpenScreen 1920 1080 32 '' vsync 60"}));
}

// ---------------------------------------------------------------- a display that changes size

// When the display it covers changes size, the scene lets the mouse go (the
// next examination takes it again: the change may move the pointer), opens
// its screen afresh at the new size and lays itself out as a fresh start at
// that size would; a screen that cannot open there ends the scene.
TEST(SceneReshape, FollowsTheDisplaysSize)
{
    const struct {
        const char* name;
        bool known;
        int w, h;
        bool opens;
        bool opensAfresh;
    } steps[] = {
        {"unchanged", true, 1920, 1080, true, false},
        {"smaller", true, 1280, 720, true, true},
        {"taller than wide", true, 1080, 1920, true, true},
        {"cannot be read", false, 640, 480, true, false},
        {"larger", true, 3840, 2160, true, true},
        {"unchanged again", true, 3840, 2160, true, false},
        {"a size the screen cannot open at", true, 800, 600, false, false},
    };
    FakeRuntime rt;
    struct {
        bool known = true;
        int w = 1920, h = 1080;
    } now;
    scene::SceneSettings settings = Display(1920, 1080);
    settings.displaySize = [&now](int& w, int& h) {
        w = now.w;
        h = now.h;
        return now.known;
    };
    scene::SceneState state;
    ASSERT_TRUE(scene::SetUpScene(rt.runtime, settings, state));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        now = {step.known, step.w, step.h};
        rt.screen.openResult = step.opens ? 1 : 0;
        rt.log.Clear();
        EXPECT_EQ(scene::SceneReshape(rt.runtime, state, std::nullopt), step.opensAfresh);
        EXPECT_EQ(scene::SceneEnds(rt.runtime, state), !step.opens);
        if (!step.opensAfresh) {
            if (step.opens) {
                EXPECT_TRUE(rt.log.Only({"ReleaseMouse", "CloseScreen", "OpenScreen", "ZoomSprite"}).empty());
            }
            continue;
        }
        const std::string size = std::to_string(step.w) + " " + std::to_string(step.h);
        EXPECT_EQ(
            rt.log.Only({"ReleaseMouse", "CloseScreen", "OpenScreen", "MakeScreenTopmost"}),
            (Calls{"ReleaseMouse 1", "CloseScreen", "OpenScreen " + size + " 32 '' vsync 60", "MakeScreenTopmost"}));
        FakeRuntime fresh;
        scene::SceneState expected;
        ASSERT_TRUE(scene::SetUpScene(fresh.runtime, Display(step.w, step.h), expected));
        EXPECT_EQ(state.layout.scale, expected.layout.scale);
        EXPECT_EQ(state.layout.room.roomTop, expected.layout.room.roomTop);
        EXPECT_EQ(state.layout.room.faceX, expected.layout.room.faceX);
        EXPECT_EQ(state.layout.room.faceY, expected.layout.room.faceY);
        EXPECT_EQ(state.layout.room.handX, expected.layout.room.handX);
        EXPECT_EQ(state.layout.room.handPivotY, expected.layout.room.handPivotY);
        EXPECT_EQ(state.layout.snowArea.width, step.w);
        EXPECT_EQ(state.layout.snowArea.height, step.h);
        EXPECT_EQ(state.layout.snowArea.maxSize, expected.layout.snowArea.maxSize);
        for (int sprite : {101, 103, 104, 105, 107}) {
            EXPECT_EQ(rt.screen.SpriteWidth(sprite), fresh.screen.SpriteWidth(sprite)) << sprite;
            EXPECT_EQ(rt.screen.SpriteHeight(sprite), fresh.screen.SpriteHeight(sprite)) << sprite;
        }
    }
}

// ---------------------------------------------------------------- calendar

TEST(SceneCalendar, WeekdayDayAndMonthFromTheLocalDate)
{
    struct Case {
        int month, day, weekday;
        std::vector<std::string> lines; // fake widths: 10 per byte plus the font number
    };
    const Case cases[] = {
        {12, 24, 4, {"font 2 'Thursday' at 694 490", "font 1 '24' at 725 560", "font 0 'Dec.' at 715 520"}},
        // Painted "1", not "01"; widths 92 and 11 are odd: the halves are truncated.
        {9, 1, 3, {"font 2 'Wednesday' at 689 490", "font 1 '1' at 730 560", "font 0 'Sept.' at 710 520"}},
        {5, 31, 0, {"font 2 'Sunday' at 704 490", "font 1 '31' at 725 560", "font 0 'May' at 720 520"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        FakeRuntime rt;
        rt.clock.month = c.month;
        rt.clock.day = c.day;
        rt.clock.weekday = c.weekday;
        scene::SceneState state;
        ASSERT_TRUE(scene::SetUpScene(rt.runtime, Display(1920, 1080), state));
        EXPECT_EQ(DrawnPages(rt.log), (std::vector<Page>{{101, false, c.lines}, {102, false, c.lines}}));
    }
}

// The local date and time one frame reads.
struct Reading {
    int year, month, day, weekday, hour, minute, second;
};

struct NewDayCase {
    const char* name;
    std::vector<Reading> frames;    // the clock from the set-up on, one reading per frame
    std::vector<int> repaintFrames; // frames (1 = the first) that wipe and repaint the page
    std::vector<std::string> last;  // the lines of the last repaint
};

void PrintTo(const NewDayCase& c, std::ostream* os)
{
    *os << c.name;
}

const NewDayCase kNewDays[] = {
    {"Midnight",
     {{2026, 12, 31, 4, 23, 59, 58},
      {2026, 12, 31, 4, 23, 59, 59},
      {2027, 1, 1, 5, 0, 0, 0},
      {2027, 1, 1, 5, 0, 0, 1},
      {2027, 1, 1, 5, 0, 1, 0}},
     {3},
     {"font 2 'Friday' at 704 490", "font 1 '1' at 730 560", "font 0 'Jan.' at 715 520"}},
    // Daylight saving starting at midnight (Asia/Beirut): 23:59:59 is followed by 01:00.
    {"DaylightSavingJumpOverMidnight",
     {{2027, 3, 27, 6, 23, 59, 59}, {2027, 3, 28, 0, 1, 0, 0}, {2027, 3, 28, 0, 1, 0, 1}},
     {2},
     {"font 2 'Sunday' at 704 490", "font 1 '28' at 725 560", "font 0 'Mar.' at 715 520"}},
    // A weekend: every midnight repaints, not only the first.
    {"TwoMidnights",
     {{2026, 12, 25, 5, 23, 59, 59},
      {2026, 12, 26, 6, 0, 0, 0},
      {2026, 12, 26, 6, 12, 0, 0},
      {2026, 12, 26, 6, 23, 59, 59},
      {2026, 12, 27, 0, 0, 0, 0},
      {2026, 12, 27, 0, 0, 0, 1}},
     {2, 5},
     {"font 2 'Sunday' at 704 490", "font 1 '27' at 725 560", "font 0 'Dec.' at 715 520"}},
    {"ClockSetBackADay",
     {{2026, 12, 24, 4, 18, 30, 0}, {2026, 12, 23, 3, 18, 30, 1}, {2026, 12, 23, 3, 18, 30, 2}},
     {2},
     {"font 2 'Wednesday' at 689 490", "font 1 '23' at 725 560", "font 0 'Dec.' at 715 520"}},
    // Set forward, or the machine resumes days later.
    {"ClockSetForwardOrResume",
     {{2026, 12, 24, 4, 18, 30, 0}, {2027, 1, 2, 6, 9, 15, 0}, {2027, 1, 2, 6, 9, 15, 1}},
     {2},
     {"font 2 'Saturday' at 694 490", "font 1 '2' at 730 560", "font 0 'Jan.' at 715 520"}},
    // The set-up painted today already; reading 00:00 alone changes nothing.
    {"RunStartingJustAfterMidnight",
     {{2026, 12, 25, 5, 0, 0, 30}, {2026, 12, 25, 5, 0, 0, 31}, {2026, 12, 25, 5, 0, 1, 0}},
     {},
     {}},
    // The same day with the clock set back an hour or two: no repaint.
    {"ClockSetBackWithinTheDay",
     {{2026, 12, 24, 4, 18, 30, 0}, {2026, 12, 24, 4, 16, 0, 0}, {2026, 12, 24, 4, 16, 0, 1}},
     {},
     {}},
};

class SceneNewDay : public ::testing::TestWithParam<NewDayCase> {};

TEST_P(SceneNewDay, CalendarIsRepaintedWheneverTheLocalDateDiffersFromTheShownOne)
{
    const NewDayCase& c = GetParam();
    FakeRuntime rt;
    rt.clock.recordReadings = false;
    auto set = [&](const Reading& r) {
        rt.clock.year = r.year;
        rt.clock.month = r.month;
        rt.clock.day = r.day;
        rt.clock.weekday = r.weekday;
        rt.clock.hour = r.hour;
        rt.clock.minute = r.minute;
        rt.clock.second = r.second;
    };
    set(c.frames[0]);

    // A repaint wipes the page first; the set-up paints without wiping.
    std::vector<int> repaintFrames;
    int wipes = 0;
    std::size_t lastRepaint = 0;
    std::size_t before = 0;
    int frame = 0;
    rt.screen.onFlip = [&] {
        ++frame;
        const int now = rt.log.Count("Box 660 485 151 139 255,255,255");
        if (now != wipes) {
            repaintFrames.push_back(frame);
            lastRepaint = before;
        }
        wipes = now;
        before = rt.log.calls.size();
        if (static_cast<std::size_t>(frame) < c.frames.size()) set(c.frames[static_cast<std::size_t>(frame)]);
    };
    rt.input.script.assign(c.frames.size(), FakeInput::Frame{});
    rt.input.afterScript = FakeInput::Frame{true, 0, 0, false, false, false};
    app::RunScene(rt.runtime, Display(1920, 1080));

    EXPECT_EQ(repaintFrames, c.repaintFrames);
    if (!c.last.empty()) {
        hv::test::CallLog repaint{Calls(rt.log.calls.begin() + static_cast<long>(lastRepaint), rt.log.calls.end())};
        const std::vector<Page> pages = DrawnPages(repaint);
        ASSERT_GE(pages.size(), 2u);
        EXPECT_EQ(pages[0], (Page{101, true, c.last}));
        EXPECT_EQ(pages[1], (Page{102, true, c.last}));
    }
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneNewDay, ::testing::ValuesIn(kNewDays),
                         [](const ::testing::TestParamInfo<NewDayCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- frames

TEST(SceneFrame, InputFirstThenTheRoomOnBlackInTheBandThenTheFlipAndTheEndTest)
{
    struct Case {
        int w, h;
        std::vector<std::string> layers;
    };
    const Case cases[] = {
        {1920, 1080, {"103 0 60", "snow", "102 0 60", "104 360 127", "105 472 193", "106 472 193", "107 472 193"}},
        {3440, 1440, {"103 0 -140", "snow", "102 0 -140", "104 645 -50", "105 847 68", "106 847 68", "107 847 68"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        FakeRuntime rt;
        rt.clock.hour = 10;
        rt.clock.minute = 59;
        rt.clock.second = 59;
        rt.clock.elapsed = 500;
        scene::SceneState state;
        ASSERT_TRUE(scene::SetUpScene(rt.runtime, Display(c.w, c.h), state));
        rt.log.Clear();
        rt.input.script = {{}};
        scene::SceneFrame(rt.runtime, state);
        EXPECT_FALSE(scene::SceneEnds(rt.runtime, state));

        EXPECT_EQ(DisplayedLayers(rt.log), c.layers);
        EXPECT_EQ(rt.screen.sprites[105].angle, 329.0f);
        EXPECT_EQ(state.snow.started, 100);
        const Calls steps = rt.log.Only({"Examine", "ClearScreen", "FormatLocalDate", "FlipBuffers", "KeyboardPushed"});
        EXPECT_EQ(steps, (Calls{"ExamineKeyboard", "ExamineMouse", "ClearScreen 0,0,0", "FormatLocalDate '%yyyy%mm%dd'",
                                "FlipBuffers", "KeyboardPushed -1"}));
        EXPECT_LT(rt.log.Find("ClearScreen 0,0,0"), rt.log.Find("DisplaySprite " + c.layers[0]));
    }
}

TEST(SceneFrame, EndTestAsksInOrderAndTheFirstTrueAnswerEnds)
{
    using Frame = FakeInput::Frame;
    const Calls inOrder = {"KeyboardPushed -1", "MouseDeltaX",   "MouseDeltaY",
                           "MouseButton 1",     "MouseButton 2", "CloseRequested"};
    const auto upTo = [&inOrder](std::size_t n) {
        return Calls(inOrder.begin(), inOrder.begin() + static_cast<long>(n));
    };
    const std::pair<Frame, Calls> cases[] = {
        {{true, 0, 0, false, false, false}, upTo(1)},
        {{false, 1, 0, false, false, false}, upTo(2)},
        {{false, 0, -1, false, false, false}, upTo(3)},
        {{false, 0, 0, true, false, false}, upTo(4)},
        {{false, 0, 0, false, true, false}, upTo(5)},
        // A window manager's close request to the screen or a cover.
        {{false, 0, 0, false, false, true}, upTo(6)},
        {{true, 5, 5, true, true, true}, upTo(1)},
    };
    for (const auto& [input, asked] : cases) {
        FakeRuntime rt;
        rt.input.script = {Frame{}, input};
        rt.input.afterScript = Frame{}; // would never end
        app::RunScene(rt.runtime, Display(1920, 1080));
        Calls expected = asked;
        expected.insert(expected.end(), {"ReleaseMouse 1", "CloseScreen"});
        const Calls& all = rt.log.calls;
        ASSERT_GE(all.size(), expected.size());
        EXPECT_EQ(Calls(all.end() - static_cast<long>(expected.size()), all.end()), expected);
        EXPECT_EQ(rt.log.Count("FlipBuffers"), 2); // the quiet frame, then the one that ends
    }
}

// ---------------------------------------------------------------- one scene, one stream

// Locks that another process holds or not, noting the display each was asked for.
class FakeInstanceLock : public platform::InstanceLock {
public:
    bool free = true;
    std::vector<std::string> asked;
    bool TryHoldInstance(const std::string& display) override
    {
        asked.push_back(display);
        return free;
    }
};

class FakeMusicLock : public platform::MusicLock {
public:
    bool free = true;
    std::vector<std::string> asked;
    bool TryHoldMusic(const std::string& display) override
    {
        asked.push_back(display);
        return free;
    }
    void ReleaseMusic() override {}
};

// The whole run: a second scene on the display shows nothing and ends; the
// music plays only when no other instance on the display plays it.
TEST(RunScene, OneScenePerDisplayAndTheMusicThroughTheMusicLock)
{
    const struct {
        const char* name;
        bool sceneFree, musicFree;
        bool opens;
        Calls sound;
    } cases[] = {
        {"alone on the display", true, true, true, {"Init", "Ogg", "Load 1"}},
        {"a host's instance plays the music", true, false, true, {}},
        {"another scene runs", false, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRuntime rt;
        hv::test::FakeSound sound;
        FakeInstanceLock instance;
        FakeMusicLock music;
        instance.free = c.sceneFree;
        music.free = c.musicFree;
        rt.runtime.sound = &sound;
        rt.runtime.instanceLock = &instance;
        rt.runtime.musicLock = &music;
        scene::SceneSettings settings = Display(1920, 1080);
        settings.music = {1, 50};
        settings.display = ":3";
        app::RunScene(rt.runtime, settings);

        EXPECT_EQ(instance.asked, Calls{":3"});
        EXPECT_EQ(rt.log.Only({"OpenScreen"}).size(), c.opens ? 1u : 0u);
        if (!c.opens) {
            EXPECT_TRUE(rt.log.calls.empty()) << "a second scene did something: " << rt.log.calls.front();
            EXPECT_TRUE(music.asked.empty());
        } else {
            // Asked again at each track's start while another instance plays.
            EXPECT_EQ(std::set<std::string>(music.asked.begin(), music.asked.end()), std::set<std::string>{":3"});
        }
        const Calls heard(sound.calls.begin(), sound.calls.begin() + std::min<std::size_t>(3, sound.calls.size()));
        EXPECT_EQ(heard, c.sound);
    }
}

// What the system asks of the scene's windows: a close request ends it at
// once; the activation lost to another program's window ends it once the
// screen has been open for a second (opening moves the activation about),
// also when it was lost before that and never came back.
TEST(SceneFrame, EndsOnTheSystemsRequests)
{
    using Frame = FakeInput::Frame;
    struct Case {
        const char* name;
        Frame input;
        std::int64_t openFor; // milliseconds since the screen opened, at the end test
        bool ends;
    };
    const Case cases[] = {
        {"close request", {false, 0, 0, false, false, true, false}, 0, true},
        {"activation lost at once", {false, 0, 0, false, false, false, true}, 0, false},
        {"activation lost just before the second", {false, 0, 0, false, false, false, true}, 999, false},
        {"activation lost after a second", {false, 0, 0, false, false, false, true}, 1000, true},
        {"activation held", {}, 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRuntime rt;
        rt.clock.elapsed = 7000;
        scene::SceneState state;
        ASSERT_TRUE(scene::SetUpScene(rt.runtime, Display(1920, 1080), state));
        rt.input.script = {c.input};
        scene::SceneFrame(rt.runtime, state);
        rt.clock.elapsed = 7000 + c.openFor;
        EXPECT_EQ(scene::SceneEnds(rt.runtime, state), c.ends);
    }
}

} // namespace
