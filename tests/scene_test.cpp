// Tests of the full-screen scene: geometry, calendar, midnight repaint, clock, blink rule, frame and end test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "helpers/fake_runtime.h"
#include "scene/scene.h"
#include "scene/snowfall.h"

namespace {

using hv::test::FakeInput;
using hv::test::FakeRuntime;
using Calls = std::vector<std::string>;

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene::ResetSnowfall();
        SetDisplay(1920, 1080);
        // Thursday 24 December, 18:30:00.
        rt.clock.recordReadings = true;
    }
    void TearDown() override
    {
        scene::ResetSnowfall();
        app::Program() = app::ProgramValues{};
    }
    static void SetDisplay(int w, int h) { app::Program().desktop0 = {w, h, 32, 60}; }

    // The calls made from the first one equal to start on (inclusive) up to end (exclusive).
    Calls Between(const std::string& start, const std::string& end) const
    {
        int from = rt.log.Find(start);
        int to = rt.log.Find(end, from < 0 ? 0 : from + 1);
        if (from < 0 || to < 0) return {};
        return Calls(rt.log.calls.begin() + from, rt.log.calls.begin() + to);
    }

    FakeRuntime rt;
};

struct GeometryCase {
    int w, h;
    double scale;
    int bandTop, face, handW, handH, clockX, clockY, handX, handPivotY;
};

TEST_F(SceneTest, SetUpLaysOutTheBandAndTheClockForEachDisplay)
{
    const GeometryCase cases[] = {
        {1920, 1080, 0.9375, 60, 262, 38, 131, 360, 127, 472, 258},
        {2560, 1440, 1.25, 80, 350, 50, 175, 480, 170, 630, 345},
        {3840, 2160, 1.875, 120, 525, 75, 262, 720, 255, 945, 517},
        {1280, 1024, 0.625, 192, 175, 25, 88, 240, 256, 315, 343},
        {3440, 1440, 1.6796875, -140, 470, 67, 235, 645, -50, 847, 185},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SetDisplay(c.w, c.h);
        ASSERT_TRUE(scene::SetUpScene());
        EXPECT_EQ(app::Program().sceneScale, c.scale);
        const scene::SceneGeometry& g = scene::Geometry();
        EXPECT_EQ(g.sceneBandTop, c.bandTop);
        EXPECT_EQ(g.clockX, c.clockX);
        EXPECT_EQ(g.clockY, c.clockY);
        EXPECT_EQ(g.handX, c.handX);
        EXPECT_EQ(g.handPivotY, c.handPivotY);
        EXPECT_EQ(rt.screen.SpriteWidth(104), c.face);
        EXPECT_EQ(rt.screen.SpriteHeight(104), c.face);
        for (int hand : {105, 106, 107}) {
            EXPECT_EQ(rt.screen.SpriteWidth(hand), c.handW);
            EXPECT_EQ(rt.screen.SpriteHeight(hand), c.handH);
        }
        for (int room : {101, 102, 103}) {
            EXPECT_EQ(rt.screen.SpriteWidth(room), c.w);
            EXPECT_EQ(rt.screen.SpriteHeight(room), c.w / 2);
        }
    }
}

TEST_F(SceneTest, SetUpRunsItsStepsInOrder)
{
    ASSERT_TRUE(scene::SetUpScene());
    Calls expected = {"OpenScreen 1920 1080 32 '' vsync 60", "MakeScreenTopmost"};
    for (int sprite = 1; sprite <= 107; ++sprite) expected.push_back("LoadSprite " + std::to_string(sprite));
    expected.insert(expected.end(), {"LocalMonth", "LocalWeekday", "StartDrawing 101", "StartDrawing 102",
                                     "SpriteQuality 1", "SetFrameRate 60", "ZoomSprite 101 1920 960",
                                     "ZoomSprite 102 1920 960", "ZoomSprite 103 1920 960", "ZoomSprite 104 262 262",
                                     "ZoomSprite 105 38 131", "ZoomSprite 106 38 131", "ZoomSprite 107 38 131"});
    EXPECT_EQ(rt.log.Only({"OpenScreen", "MakeScreenTopmost", "LoadSprite", "LocalMonth", "LocalWeekday",
                           "StartDrawing", "SpriteQuality", "SetFrameRate", "ZoomSprite"}),
              expected);
    EXPECT_TRUE(scene::MidnightRepaintArmed());
    EXPECT_EQ(rt.screen.flips, 0);
}

TEST_F(SceneTest, SceneThatCannotOpenItsScreenReturnsAtOnce)
{
    rt.screen.openResult = 0;
    scene::RunScene();
    EXPECT_EQ(rt.log.calls, (Calls{"OpenScreen 1920 1080 32 '' vsync 60"}));
    EXPECT_EQ(app::Program().sceneScale, 0.0);
}

TEST_F(SceneTest, MonthAndWeekdayTexts)
{
    const std::pair<int, const char*> months[] = {
        {1, "Jan."}, {2, "Feb."}, {3, "Mar."},  {4, "Apr."},  {5, "May"},  {6, "Jun."},  {7, "Jul."},
        {8, "Aug."}, {9, "Sept."}, {10, "Oct."}, {11, "Nov."}, {12, "Dec."}, {0, "Dec."}, {13, "Dec."}, {-1, "Dec."}};
    for (const auto& [month, text] : months) EXPECT_EQ(scene::MonthText(month), text) << month;
    const std::pair<int, const char*> weekdays[] = {
        {0, "Sunday"},  {1, "Monday"},   {2, "Tuesday"},  {3, "Wednesday"}, {4, "Thursday"},
        {5, "Friday"},  {6, "Saturday"}, {7, "Saturday"}, {-1, "Saturday"}};
    for (const auto& [day, text] : weekdays) EXPECT_EQ(scene::WeekdayText(day), text) << day;
}

// The calendar of one room frame: weekday, day and month, each centred on
// x 735 from its own width in its own font (fake widths: 10 per letter plus
// the font number).
Calls CalendarOf(int sprite, bool cleared, const std::string& weekday, const std::string& day,
                 const std::string& month)
{
    auto width = [](int font, const std::string& text) { return static_cast<int>(text.size()) * 10 + font; };
    const std::string colours = " 0,0,0 255,255,255";
    Calls calls = {"StartDrawing " + std::to_string(sprite)};
    if (cleared) calls.push_back("Box 660 485 151 139 255,255,255");
    calls.insert(calls.end(),
                 {"DrawingFont 2", "TextWidth '" + weekday + "'",
                  "DrawText " + std::to_string(735 - width(2, weekday) / 2) + " 490 '" + weekday + "'" + colours,
                  "DrawingFont 1", "TextWidth '" + day + "'",
                  "DrawText " + std::to_string(735 - width(1, day) / 2) + " 560 '" + day + "'" + colours,
                  "DrawingFont 0", "TextWidth '" + month + "'",
                  "DrawText " + std::to_string(735 - width(0, month) / 2) + " 520 '" + month + "'" + colours,
                  "StopDrawing"});
    return calls;
}

const std::initializer_list<const char*> kDrawing = {"StartDrawing", "Box", "DrawingFont", "TextWidth", "DrawText",
                                                     "StopDrawing"};

TEST_F(SceneTest, CalendarIsPaintedOntoBothRoomFramesWithoutClearing)
{
    rt.clock.day = 1;  // painted "1", not "01"
    rt.clock.month = 9;
    rt.clock.weekday = 3;
    ASSERT_TRUE(scene::SetUpScene());
    Calls expected = CalendarOf(101, false, "Wednesday", "1", "Sept.");
    Calls second = CalendarOf(102, false, "Wednesday", "1", "Sept.");
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(rt.log.Only(kDrawing), expected);
    // Widths 92 and 11 are odd: the halves are truncated.
    EXPECT_EQ(rt.log.Find("DrawText 689 490 'Wednesday' 0,0,0 255,255,255") >= 0, true);
    EXPECT_EQ(rt.log.Find("DrawText 730 560 '1' 0,0,0 255,255,255") >= 0, true);
}

TEST_F(SceneTest, CalendarSkipsAMissingRoomFrame)
{
    rt.screen.failingLoads = {102};
    ASSERT_TRUE(scene::SetUpScene());
    Calls expected = CalendarOf(101, false, "Thursday", "24", "Dec.");
    expected.push_back("StartDrawing 102");
    EXPECT_EQ(rt.log.Only(kDrawing), expected);
}

TEST_F(SceneTest, SceneWithoutItsFirstRoomFrameStillRuns)
{
    rt.screen.failingLoads = {101};
    rt.input.script = {{}, {}, {}};
    scene::RunScene();
    EXPECT_EQ(app::Program().sceneScale, 0.9375);  // the art's usual width stands in
    EXPECT_EQ(scene::Geometry().handX, 472);
    EXPECT_EQ(rt.screen.flips, 4);
    EXPECT_EQ(rt.log.Find("StartDrawing 101"), rt.log.Find("StartDrawing 102") - 1);  // nothing drawn on 101
}

TEST_F(SceneTest, MidnightRepaintHappensOnceAtTheFirstFrameReadingMidnight)
{
    rt.clock.recordReadings = false;
    rt.clock.month = 12;
    rt.clock.day = 31;
    rt.clock.weekday = 4;
    rt.clock.hour = 23;
    rt.clock.minute = 59;
    rt.clock.second = 58;

    // One frame a second, from 23:59:58 on 31 December; the night after,
    // a second midnight.
    std::vector<int> boxFrames;
    int frame = 0;
    int boxes = 0;
    std::size_t firstFlip = 0;
    rt.screen.onFlip = [&] {
        ++frame;
        if (frame == 1) firstFlip = rt.log.calls.size();
        const int now = rt.log.Count("Box 660 485 151 139 255,255,255");
        if (now != boxes) boxFrames.push_back(frame);
        boxes = now;
        int seconds = rt.clock.hour * 3600 + rt.clock.minute * 60 + rt.clock.second + 1;
        if (seconds == 24 * 3600) {
            seconds = 0;
            rt.clock.month = rt.clock.day == 31 ? 1 : rt.clock.month;
            rt.clock.day = rt.clock.day == 31 ? 1 : rt.clock.day + 1;
            rt.clock.weekday = (rt.clock.weekday + 1) % 7;
        }
        rt.clock.hour = seconds / 3600;
        rt.clock.minute = seconds / 60 % 60;
        rt.clock.second = seconds % 60;
        if (frame == 5) {  // jump to just before the next midnight
            rt.clock.hour = 23;
            rt.clock.minute = 59;
            rt.clock.second = 59;
        }
    };
    rt.input.script.assign(8, FakeInput::Frame{});
    scene::RunScene();

    EXPECT_EQ(boxFrames, (std::vector<int>{3}));  // 23:59:58, 23:59:59, then 00:00:00
    EXPECT_FALSE(scene::MidnightRepaintArmed());
    Calls repaint = CalendarOf(101, true, "Friday", "1", "Jan.");
    Calls second = CalendarOf(102, true, "Friday", "1", "Jan.");
    repaint.insert(repaint.end(), second.begin(), second.end());
    Calls drawn = hv::test::CallLog{Calls(rt.log.calls.begin() + static_cast<long>(firstFlip), rt.log.calls.end())}.Only(kDrawing);
    EXPECT_EQ(drawn, repaint);
}

TEST_F(SceneTest, RunStartingJustAfterMidnightRepaintsInItsFirstFrame)
{
    rt.clock.hour = 0;
    rt.clock.minute = 0;
    rt.clock.second = 30;
    rt.input.script = {{}};
    scene::RunScene();
    const int box = rt.log.Find("Box 660 485 151 139 255,255,255");
    ASSERT_GE(box, 0);
    EXPECT_LT(box, rt.log.Find("FlipBuffers"));
    EXPECT_EQ(rt.log.Count("Box 660 485 151 139 255,255,255"), 2);  // both frames, once
}

TEST_F(SceneTest, HandAngles)
{
    struct {
        int h, m, s;
        int hour;
        float minute;
        int second;
    } cases[] = {{10, 59, 59, 329, 359.9f, 354}, {11, 0, 0, 330, 0.0f, 0}, {15, 30, 0, 465, 180.0f, 0},
                 {23, 59, 59, 719, 359.9f, 354}, {0, 1, 30, 0, 9.0f, 180}};
    for (const auto& c : cases) {
        EXPECT_EQ(scene::HourAngle(c.h, c.m), c.hour);
        EXPECT_EQ(scene::MinuteAngle(c.m, c.s), c.minute);
        EXPECT_EQ(scene::SecondAngle(c.s), c.second);
    }
}

TEST_F(SceneTest, BlinkRule)
{
    const std::pair<long long, int> cases[] = {{0, 101},    {499, 101}, {500, 102},   {999, 102},
                                               {1000, 101}, {1499, 101}, {123456, 101}, {123567, 102}, {9999999999LL, 102}};
    for (const auto& [ms, sprite] : cases) EXPECT_EQ(scene::RoomFrameSprite(ms), sprite) << ms;
}

TEST_F(SceneTest, FrameDrawsBackToFrontThenRepaintsFlipsAndTestsInput)
{
    rt.clock.hour = 10;
    rt.clock.minute = 59;
    rt.clock.second = 59;
    rt.clock.elapsed = 500;
    ASSERT_TRUE(scene::SetUpScene());
    rt.log.Clear();
    rt.input.script = {{}};
    EXPECT_FALSE(scene::SceneFrame());

    const Calls frame = rt.log.Only({"Examine", "ClearScreen", "DisplaySprite", "RotateSprite 105", "RotateSprite 106",
                                     "RotateSprite 107", "Elapsed",
                                     "Local", "FormatLocalDate", "FlipBuffers", "KeyboardPushed", "Mouse"});
    Calls expected = {"ExamineKeyboard", "ExamineMouse", "ClearScreen 0,0,0", "DisplaySprite 103 0 60"};
    Calls flakes = rt.log.Only({"DisplaySprite"});
    // Every flake was started in this first frame; those drawn come between backdrop and room.
    for (std::size_t i = 1; i + 5 < flakes.size(); ++i) expected.push_back(flakes[i]);
    expected.insert(expected.end(),
                    {"ElapsedMilliseconds", "DisplaySprite 102 0 60", "DisplaySprite 104 360 127", "LocalHour",
                     "LocalMinute", "RotateSprite 105 329 0", "DisplaySprite 105 472 193", "LocalMinute",
                     "LocalSecond", "RotateSprite 106 359.9 0", "DisplaySprite 106 472 193", "LocalSecond",
                     "RotateSprite 107 354 0", "DisplaySprite 107 472 193", "FormatLocalDate '%hh:%ii'",
                     "FlipBuffers", "KeyboardPushed -1", "MouseDeltaX", "MouseDeltaY", "MouseButton 1",
                     "MouseButton 2"});
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(rt.screen.sprites[105].angle, 329.0f);
    EXPECT_GT(flakes.size(), 6u);
}

TEST_F(SceneTest, HourAngleBeyondOneTurnIsHandedOverAsItIs)
{
    rt.clock.hour = 15;
    rt.clock.minute = 30;
    rt.clock.second = 0;
    rt.input.script = {};
    scene::RunScene();
    EXPECT_GE(rt.log.Find("RotateSprite 105 465 0"), 0);
    EXPECT_GE(rt.log.Find("RotateSprite 106 180 0"), 0);
}

TEST_F(SceneTest, EndTestAsksInOrderAndTheFirstTrueAnswerEnds)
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
        scene::ResetSnowfall();
        rt.log.Clear();
        rt.input.script = {Frame{}, input};
        rt.input.afterScript = Frame{};  // would never end
        scene::RunScene();
        ASSERT_EQ(rt.screen.flips % 2, 0);
        Calls expected = asked;
        expected.insert(expected.end(), {"ReleaseMouse 1", "CloseScreen"});
        const Calls& all = rt.log.calls;
        ASSERT_GE(all.size(), expected.size());
        EXPECT_EQ(Calls(all.end() - static_cast<long>(expected.size()), all.end()), expected);
        EXPECT_EQ(rt.log.Count("FlipBuffers"), 2);  // the quiet frame, then the one that ends
    }
}

} // namespace
