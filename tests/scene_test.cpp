// Tests of the full-screen scene: set-up on each display, calendar, midnight repaint, the layers of a frame and the end test.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "helpers/fake_runtime.h"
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
    return scene::SceneSettings{{w, h, 32, 60}, {0, 0}};
}

// ---------------------------------------------------------------- set-up

struct SetUpCase {
    const char* name;
    int w, h;
    std::set<int> missing;  // sprites whose load fails
    double scale;
    room::RoomLayout layout;
    int face, handW, handH;  // displayed sizes of the clock sprites
    std::vector<int> pages;  // room frames the calendar went onto
};

void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.name; }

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

    EXPECT_EQ(rt.log.Only({"OpenScreen", "MakeScreenTopmost", "SpriteQuality", "SetFrameRate"}),
              (Calls{"OpenScreen " + std::to_string(c.w) + " " + std::to_string(c.h) + " 32 '' vsync 60",
                     "MakeScreenTopmost", "SpriteQuality 1", "SetFrameRate 60"}));
    EXPECT_EQ(rt.log.Only({"LoadSprite"}).size(), 107u);
    EXPECT_EQ(state.scale, c.scale);
    EXPECT_EQ(state.layout.roomTop, c.layout.roomTop);
    EXPECT_EQ(state.layout.faceX, c.layout.faceX);
    EXPECT_EQ(state.layout.faceY, c.layout.faceY);
    EXPECT_EQ(state.layout.handX, c.layout.handX);
    EXPECT_EQ(state.layout.handPivotY, c.layout.handPivotY);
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
    EXPECT_EQ(state.snowArea.minSize, room::RoundToInt(4 * c.scale));
    EXPECT_EQ(state.snowArea.maxSize, room::RoundToInt(14 * c.scale));
    EXPECT_TRUE(state.calendar.midnightRepaintArmed);
    EXPECT_EQ(rt.screen.flips, 0);
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneSetUp, ::testing::ValuesIn(kSetUps),
                         [](const ::testing::TestParamInfo<SetUpCase>& p) { return std::string(p.param.name); });

TEST(SceneRun, SceneThatCannotOpenItsScreenReturnsAtOnce)
{
    FakeRuntime rt;
    rt.screen.openResult = 0;
    scene::RunScene(rt.runtime, Display(1920, 1080));
    EXPECT_EQ(rt.log.calls, (Calls{"OpenScreen 1920 1080 32 '' vsync 60"}));
}

// ---------------------------------------------------------------- calendar

TEST(SceneCalendar, WeekdayDayAndMonthFromTheLocalDate)
{
    struct Case {
        int month, day, weekday;
        std::vector<std::string> lines;  // fake widths: 10 per byte plus the font number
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

// One frame a second from 23:59:58 on 31 December; after five frames the clock
// jumps to just before the next midnight.
TEST(SceneCalendar, MidnightRepaintHappensOnceAtTheFirstFrameReadingMidnight)
{
    FakeRuntime rt;
    rt.clock.recordReadings = false;
    rt.clock.month = 12;
    rt.clock.day = 31;
    rt.clock.weekday = 4;
    rt.clock.hour = 23;
    rt.clock.minute = 59;
    rt.clock.second = 58;

    // A repaint wipes the page first.
    std::vector<int> repaintFrames;
    int wipes = 0;
    std::size_t firstFlip = 0;
    int frame = 0;
    rt.screen.onFlip = [&] {
        ++frame;
        if (frame == 1) firstFlip = rt.log.calls.size();
        const int now = rt.log.Count("Box 660 485 151 139 255,255,255");
        if (now != wipes) repaintFrames.push_back(frame);
        wipes = now;
        int seconds = rt.clock.hour * 3600 + rt.clock.minute * 60 + rt.clock.second + 1;
        if (seconds == 24 * 3600) {
            seconds = 0;
            rt.clock.month = 1;
            rt.clock.day = 1;
            rt.clock.weekday = (rt.clock.weekday + 1) % 7;
        }
        rt.clock.hour = seconds / 3600;
        rt.clock.minute = seconds / 60 % 60;
        rt.clock.second = seconds % 60;
        if (frame == 5) {
            rt.clock.hour = 23;
            rt.clock.minute = 59;
            rt.clock.second = 59;
        }
    };
    rt.input.script.assign(8, FakeInput::Frame{});
    scene::RunScene(rt.runtime, Display(1920, 1080));

    EXPECT_EQ(repaintFrames, (std::vector<int>{3}));  // 23:59:58, 23:59:59, then 00:00:00
    const std::vector<std::string> newYear = {"font 2 'Friday' at 704 490", "font 1 '1' at 730 560",
                                              "font 0 'Jan.' at 715 520"};
    hv::test::CallLog afterFirstFlip{Calls(rt.log.calls.begin() + static_cast<long>(firstFlip), rt.log.calls.end())};
    EXPECT_EQ(DrawnPages(afterFirstFlip), (std::vector<Page>{{101, true, newYear}, {102, true, newYear}}));
}

TEST(SceneCalendar, RunStartingJustAfterMidnightRepaintsInItsFirstFrame)
{
    FakeRuntime rt;
    rt.clock.hour = 0;
    rt.clock.minute = 0;
    rt.clock.second = 30;
    rt.input.script = {{}};
    scene::RunScene(rt.runtime, Display(1920, 1080));
    const int box = rt.log.Find("Box 660 485 151 139 255,255,255");
    ASSERT_GE(box, 0);
    EXPECT_LT(box, rt.log.Find("FlipBuffers"));
    EXPECT_EQ(rt.log.Count("Box 660 485 151 139 255,255,255"), 2);  // both frames, once
}

// ---------------------------------------------------------------- frames

TEST(SceneFrame, InputFirstThenTheRoomOnBlackInTheBandThenTheFlipAndTheEndTest)
{
    struct Case {
        int w, h;
        std::vector<std::string> layers;
    };
    const Case cases[] = {
        {1920, 1080, {"103 0 60", "snow", "102 0 60", "104 360 127", "105 472 193", "106 472 193", "107 472 193"}},
        {3440, 1440,
         {"103 0 -140", "snow", "102 0 -140", "104 645 -50", "105 847 68", "106 847 68", "107 847 68"}},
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
        EXPECT_FALSE(scene::SceneFrame(rt.runtime, state));

        EXPECT_EQ(DisplayedLayers(rt.log), c.layers);
        EXPECT_EQ(rt.screen.sprites[105].angle, 329.0f);
        EXPECT_EQ(state.snow.started, 100);
        const Calls steps = rt.log.Only({"Examine", "ClearScreen", "FormatLocalDate", "FlipBuffers", "KeyboardPushed"});
        EXPECT_EQ(steps, (Calls{"ExamineKeyboard", "ExamineMouse", "ClearScreen 0,0,0", "FormatLocalDate '%hh:%ii'",
                                "FlipBuffers", "KeyboardPushed -1"}));
        EXPECT_LT(rt.log.Find("ClearScreen 0,0,0"), rt.log.Find("DisplaySprite " + c.layers[0]));
    }
}

TEST(SceneFrame, EndTestAsksInOrderAndTheFirstTrueAnswerEnds)
{
    using Frame = FakeInput::Frame;
    const std::pair<Frame, Calls> cases[] = {
        {{true, 0, 0, false, false}, {"KeyboardPushed -1"}},
        {{false, 1, 0, false, false}, {"KeyboardPushed -1", "MouseDeltaX"}},
        {{false, 0, -1, false, false}, {"KeyboardPushed -1", "MouseDeltaX", "MouseDeltaY"}},
        {{false, 0, 0, true, false}, {"KeyboardPushed -1", "MouseDeltaX", "MouseDeltaY", "MouseButton 1"}},
        {{false, 0, 0, false, true},
         {"KeyboardPushed -1", "MouseDeltaX", "MouseDeltaY", "MouseButton 1", "MouseButton 2"}},
        {{true, 5, 5, true, true}, {"KeyboardPushed -1"}},
    };
    for (const auto& [input, asked] : cases) {
        FakeRuntime rt;
        rt.input.script = {Frame{}, input};
        rt.input.afterScript = Frame{};  // would never end
        scene::RunScene(rt.runtime, Display(1920, 1080));
        Calls expected = asked;
        expected.insert(expected.end(), {"ReleaseMouse 1", "CloseScreen"});
        const Calls& all = rt.log.calls;
        ASSERT_GE(all.size(), expected.size());
        EXPECT_EQ(Calls(all.end() - static_cast<long>(expected.size()), all.end()), expected);
        EXPECT_EQ(rt.log.Count("FlipBuffers"), 2);  // the quiet frame, then the one that ends
    }
}

} // namespace
