// Tests of the room both modes draw: clock placement, hand angles, the lights rule, calendar texts and pages, and the layers of a frame.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "helpers/fake_runtime.h"
#include "room/calendar.h"
#include "room/room.h"
#include "room/snowfall.h"

namespace {

using hv::test::DisplayedLayers;
using hv::test::DrawnPages;
using hv::test::FakeRuntime;
using hv::test::Page;
using Layers = std::vector<std::string>;

TEST(ClockPlacement, BandAndClockFromTheDisplayAndTheDisplayedSizes)
{
    struct Case {
        int w, h, face, handW;
        room::RoomLayout layout;
    };
    const Case cases[] = {
        {1920, 1080, 262, 38, {60, 360, 127, 472, 258}},
        {2560, 1440, 350, 50, {80, 480, 170, 630, 345}},
        {1280, 1024, 175, 25, {192, 240, 256, 315, 343}},
        // Wider than 2:1: the band starts above the display.
        {3440, 1440, 470, 67, {-140, 645, -50, 847, 185}},
        // The preview's natural sizes on a 1920 x 1080 desktop.
        {1920, 1080, 280, 40, {60, 360, 127, 480, 267}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " face " + std::to_string(c.face));
        const room::RoomLayout g = room::ClockPlacement(c.w, c.h, c.face, c.face, c.handW);
        EXPECT_EQ(g.roomTop, c.layout.roomTop);
        EXPECT_EQ(g.faceX, c.layout.faceX);
        EXPECT_EQ(g.faceY, c.layout.faceY);
        EXPECT_EQ(g.handX, c.layout.handX);
        EXPECT_EQ(g.handPivotY, c.layout.handPivotY);
    }
}

TEST(ClockAndLights, HandAngles)
{
    struct {
        int h, m, s;
        int hour;
        float minute;
        int second;
    } cases[] = {{10, 59, 59, 329, 359.9f, 354},
                 {11, 0, 0, 330, 0.0f, 0},
                 {15, 30, 0, 465, 180.0f, 0},
                 {23, 59, 59, 719, 359.9f, 354},
                 {0, 1, 30, 0, 9.0f, 180}};
    for (const auto& c : cases) {
        EXPECT_EQ(room::HourAngle(c.h, c.m), c.hour);
        EXPECT_EQ(room::MinuteAngle(c.m, c.s), c.minute);
        EXPECT_EQ(room::SecondAngle(c.s), c.second);
    }
}

TEST(ClockAndLights, RoomFrameByTheLastThreeDigitsOfTheElapsedTime)
{
    const std::pair<long long, int> cases[] = {{0, 101},      {499, 101},    {500, 102},
                                               {999, 102},    {1000, 101},   {1499, 101},
                                               {123456, 101}, {123567, 102}, {9999999999LL, 102}};
    for (const auto& [ms, sprite] : cases) EXPECT_EQ(room::RoomFrameSprite(ms), sprite) << ms;
}

TEST(CalendarFonts, PointsAtExactHalvesRoundToEven)
{
    struct Case {
        int base;
        double factor;
        int points;
    } cases[] = {
        {18, 4.0, 4},  // 4.5 at 384 DPI
        {32, 64.0, 0}, // 0.5
        {45, 2.0, 22}, // 22.5
        {18, 12.0, 2}, // 1.5
        {48, 32.0, 2}, // 1.5
        {27, 2.0, 14}, // 13.5
    };
    for (const Case& c : cases) EXPECT_EQ(room::FontPoints(c.base, c.factor), c.points) << c.base << " / " << c.factor;
}

TEST(Calendar, MonthAndWeekdayTexts)
{
    const std::pair<int, const char*> months[] = {{1, "Jan."},  {2, "Feb."},  {3, "Mar."}, {4, "Apr."},  {5, "May"},
                                                  {6, "Jun."},  {7, "Jul."},  {8, "Aug."}, {9, "Sept."}, {10, "Oct."},
                                                  {11, "Nov."}, {12, "Dec."}, {0, "Dec."}, {13, "Dec."}, {-1, "Dec."}};
    for (const auto& [month, text] : months) EXPECT_EQ(room::MonthText(month), text) << month;
    const std::pair<int, const char*> weekdays[] = {{0, "Sunday"},    {1, "Monday"},   {2, "Tuesday"},
                                                    {3, "Wednesday"}, {4, "Thursday"}, {5, "Friday"},
                                                    {6, "Saturday"},  {7, "Saturday"}, {-1, "Saturday"}};
    for (const auto& [day, text] : weekdays) EXPECT_EQ(room::WeekdayText(day), text) << day;
}

TEST(Calendar, LinesAreCentredOnX735OnBothRoomFramesInTheirOrder)
{
    struct Case {
        const char* name;
        bool clearFirst;
        std::set<int> missing;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {"both frames", false, {}, {101, 102}},       {"wiped first", true, {}, {101, 102}},
        {"first frame missing", false, {101}, {102}}, {"second frame missing", true, {102}, {101}},
        {"no frame at all", false, {101, 102}, {}},
    };
    // Fake widths: 10 per byte plus the font number; odd widths lose their half.
    const std::vector<std::string> lines = {"font 2 'Wednesday' at 689 490", "font 1 '1' at 730 560",
                                            "font 0 'Sept.' at 710 520"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRuntime rt;
        rt.screen.failingLoads = c.missing;
        room::LoadRoomSprites(rt.screen);
        room::PaintCalendarLines(rt.screen, {{2, "Wednesday", 490}, {1, "1", 560}, {0, "Sept.", 520}}, c.clearFirst);
        std::vector<Page> expected;
        for (int sprite : c.pages) expected.push_back(Page{sprite, c.clearFirst, lines});
        EXPECT_EQ(DrawnPages(rt.log), expected);
    }
}

// ---------------------------------------------------------------- one frame of the room

struct FrameCase {
    const char* name;
    room::RoomLayout layout;
    int hour, minute, second;
    long long elapsed;
    Layers layers;
    float hourAngle, minuteAngle, secondAngle;
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

const FrameCase kFrames[] = {
    {"SceneBandAt1920",
     {60, 360, 127, 472, 258},
     10,
     59,
     59,
     500,
     {"103 0 60", "snow", "102 0 60", "104 360 127", "105 472 188", "106 472 188", "107 472 188"},
     329,
     359.9f,
     354},
    {"LightsInTheirFirstState",
     {60, 360, 127, 472, 258},
     15,
     30,
     0,
     1499,
     {"103 0 60", "snow", "101 0 60", "104 360 127", "105 472 188", "106 472 188", "107 472 188"},
     465,
     180,
     0},
    {"BandAboveAWideDisplay",
     {-140, 645, -50, 847, 185},
     0,
     1,
     30,
     0,
     {"103 0 -140", "snow", "101 0 -140", "104 645 -50", "105 847 115", "106 847 115", "107 847 115"},
     0,
     9,
     180},
    {"PreviewSurfaceFromItsTop",
     {0, 360, 127, 480, 267},
     18,
     30,
     10,
     0,
     {"103 0 0", "snow", "101 0 0", "104 360 127", "105 480 197", "106 480 197", "107 480 197"},
     555,
     181,
     60},
};

class RoomFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RoomFrame, BackdropSnowRoomFaceAndHandsBackToFront)
{
    const FrameCase& c = GetParam();
    FakeRuntime rt;
    room::LoadRoomSprites(rt.screen);
    rt.clock.hour = c.hour;
    rt.clock.minute = c.minute;
    rt.clock.second = c.second;
    rt.clock.elapsed = c.elapsed;
    room::FlakeField snow;
    rt.log.Clear();
    room::DrawRoom(rt.screen, rt.clock, c.layout, snow, room::SnowArea{1920, 1080, 4, 14});

    EXPECT_EQ(DisplayedLayers(rt.log), c.layers);
    EXPECT_EQ(rt.screen.sprites[105].angle, c.hourAngle);
    EXPECT_EQ(rt.screen.sprites[106].angle, c.minuteAngle);
    EXPECT_EQ(rt.screen.sprites[107].angle, c.secondAngle);
    // Every hand reads its own fields of the time: hour and minute, minute and second, second.
    EXPECT_EQ(rt.log.Only({"Local"}),
              (std::vector<std::string>{"LocalHour", "LocalMinute", "LocalMinute", "LocalSecond", "LocalSecond"}));
    EXPECT_EQ(snow.started, 100);
}

INSTANTIATE_TEST_SUITE_P(Room, RoomFrame, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<FrameCase>& p) { return std::string(p.param.name); });

} // namespace
