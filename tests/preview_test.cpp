// Unit tests of the preview against recording fakes: window geometry, handle, surface, clock, calendar, passes, end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/program.h"
#include "helpers/fake_windows.h"
#include "platform/windows.h"
#include "preview/preview.h"
#include "scene/snowfall.h"

namespace {

using hv::test::FakePreviewRuntime;
using hv::test::FakeWindows;

constexpr platform::WindowHandle kHost = 4660;

// How the window facility turns logical units into pixels.
int Pixels(int logical, double dpiFactor)
{
    return static_cast<int>(std::nearbyint(logical * dpiFactor));
}

TEST(PreviewWindowGeometry, SixteenByNineAcrossTheHostCentredVertically)
{
    struct Case {
        int right, bottom, dpi;
        preview::WindowGeometry logical;
        preview::WindowGeometry pixels;  // as the runtime turns the logical units back
    };
    const Case cases[] = {
        // 85.5 rounds to 86, 13.25 to 13.
        {152, 112, 96, {0, 13, 152, 86}, {0, 13, 152, 86}},
        // 101.33 x 57 logical at y 8.83; back in pixels 151.5 and 85.5 round to even.
        {152, 112, 144, {0, 9, 101, 57}, {0, 14, 152, 86}},
        {228, 168, 144, {0, 13, 152, 86}, {0, 20, 228, 129}},
        // A host wider than 16:9: the window reaches above and below it.
        {400, 200, 96, {0, -12, 400, 225}, {0, -12, 400, 225}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.right) + "x" + std::to_string(c.bottom) + " at " + std::to_string(c.dpi));
        const double factor = c.dpi / 96.0;
        const preview::WindowGeometry g = preview::PreviewWindowGeometry(c.right, c.bottom, factor);
        EXPECT_EQ(c.logical.x, g.x);
        EXPECT_EQ(c.logical.y, g.y);
        EXPECT_EQ(c.logical.w, g.w);
        EXPECT_EQ(c.logical.h, g.h);
        EXPECT_EQ(c.pixels.y, Pixels(g.y, factor));
        EXPECT_EQ(c.pixels.w, Pixels(g.w, factor));
        EXPECT_EQ(c.pixels.h, Pixels(g.h, factor));
    }
}

TEST(PreviewHostWindow, LowThirtyTwoBitsOfTheArgumentsValue)
{
    struct Case {
        const char* argument;
        std::uint32_t handle;
    };
    const Case cases[] = {
        {"4660", 4660},
        {" \t 4660", 4660},
        {"4660 junk", 4660},
        {"$1234", 0x1234},
        {"$fFa0", 0xFFA0},
        {"%101101", 45},
        {"+77", 77},
        {"-1", 0xFFFFFFFFu},
        {"-$10", 0xFFFFFFF0u},
        {"", 0},
        {"window", 0},
        {"$", 0},
        {"4294967297", 1},             // 2^32 + 1
        {"$1ABCDEF0123", 0xCDEF0123u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.handle, preview::HostWindowHandle(c.argument)) << "'" << c.argument << "'";
    }
}

TEST(PreviewSurface, DesktopPlus110WideLess55High)
{
    const preview::SurfaceSize s = preview::PreviewSurfaceSize(1920, 1080);
    EXPECT_EQ(2030, s.w);
    EXPECT_EQ(1025, s.h);
}

class PreviewRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = app::Program();
        app::Program().desktop0 = {1920, 1080, 32, 60};
        app::Program().dpiFactor = 1.0;
        app::Program().previewArgument = std::to_string(kHost);
        rt.windows.hosts[kHost] = {152, 112};
        rt.clock.recordReadings = true;
        scene::ResetSnowfall();
    }
    void TearDown() override
    {
        app::Program() = saved_;
        scene::ResetSnowfall();
    }

    static std::string Handle() { return std::to_string(FakeWindows::HandleOf(0)); }

    FakePreviewRuntime rt;

private:
    app::ProgramValues saved_;
};

TEST_F(PreviewRun, SetUpInOrder)
{
    preview::SetUpPreview();

    std::vector<std::string> expected = {
        "GetClientRect 4660",
        "OpenWindow 0 0 13 152 86 '' 1 4660",
        "WindowID 0",
        "OpenWindowedScreen " + Handle() + " 0 0 2030 1025 stretch 0 0",
        "SetWindowCallback",
        "SetWindowState 0 maximised",
        "SetWindowState 0 normal",
    };
    for (int sprite = 1; sprite <= 107; ++sprite) expected.push_back("LoadSprite " + std::to_string(sprite));
    for (const char* sprite : {"101", "102"}) {
        expected.push_back(std::string("StartDrawing ") + sprite);
        expected.push_back("StopDrawing");
    }
    expected.push_back("AddWindowTimer 0 1 16");
    for (const char* sprite : {"101", "102", "103"}) expected.push_back(std::string("ZoomSprite ") + sprite + " 2030 1025");

    EXPECT_EQ(expected, rt.log.Only({"GetClientRect", "OpenWindow", "WindowID", "OpenWindowedScreen", "SetWindow",
                                     "LoadSprite", "StartDrawing", "StopDrawing", "AddWindowTimer", "ZoomSprite",
                                     "SpriteQuality", "SetFrameRate", "OpenScreen"}));
    // The clock sprites keep their natural sizes.
    EXPECT_EQ(280, rt.screen.SpriteWidth(104));
    EXPECT_EQ(280, rt.screen.SpriteHeight(104));
    for (int sprite = 105; sprite <= 107; ++sprite) {
        EXPECT_EQ(40, rt.screen.SpriteWidth(sprite)) << sprite;
        EXPECT_EQ(140, rt.screen.SpriteHeight(sprite)) << sprite;
    }
}

TEST_F(PreviewRun, ClockAtNaturalSizeOnA1920By1080Desktop)
{
    preview::SetUpPreview();
    const preview::ClockPlacement& p = preview::Placement();
    EXPECT_EQ(360, p.faceX);
    EXPECT_EQ(127, p.faceY);
    EXPECT_EQ(480, p.handX);
    EXPECT_EQ(267, p.handPivotY);
}

TEST_F(PreviewRun, CalendarHasMonthAt500AndDayAt560AndNoWeekday)
{
    struct Case {
        int month, day;
        std::string monthLine, dayLine;  // fake widths: 10 per byte plus the font number
    };
    const Case cases[] = {
        {12, 24, "DrawText 715 500 'Dec.' 0,0,0 255,255,255", "DrawText 725 560 '24' 0,0,0 255,255,255"},
        {5, 1, "DrawText 720 500 'May' 0,0,0 255,255,255", "DrawText 730 560 '1' 0,0,0 255,255,255"},
        {13, 31, "DrawText 715 500 'Dec.' 0,0,0 255,255,255", "DrawText 725 560 '31' 0,0,0 255,255,255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.monthLine);
        rt.clock.month = c.month;
        rt.clock.day = c.day;
        std::vector<std::string> expected;
        for (const char* sprite : {"101", "102"}) {
            expected.insert(expected.end(), {std::string("StartDrawing ") + sprite, "DrawingFont 0", c.monthLine,
                                             "DrawingFont 1", c.dayLine, "StopDrawing"});
        }
        rt.log.Clear();
        rt.screen.sprites[101] = {2048, 1024, 2048, 1024, 0.0f};
        rt.screen.sprites[102] = {2048, 1024, 2048, 1024, 0.0f};
        preview::PaintPreviewCalendar();
        EXPECT_EQ(expected, rt.log.Only({"StartDrawing", "DrawingFont", "DrawText", "StopDrawing", "Box"}));
    }
}

TEST_F(PreviewRun, OnePassDrawsBackToFrontAfterTheWait)
{
    preview::SetUpPreview();
    rt.log.Clear();
    rt.clock.hour = 18;
    rt.clock.minute = 30;
    rt.clock.second = 10;
    preview::PreviewPass();

    std::vector<std::string> expected = {
        "ClearScreen 50,100,200",
        "WaitWindowEvent 275",
        "DefWindowProc " + Handle() + " 275 1 0",
        "DisplaySprite 103 0 0",
    };
    // Random hands out its minimum: every flake starts at (960, 60), inside the band.
    for (int n = 1; n <= 100; ++n) expected.push_back("DisplaySprite " + std::to_string(n) + " 960 60");
    expected.insert(expected.end(), {
                                        "DisplaySprite 101 0 0",
                                        "DisplaySprite 104 360 127",
                                        "RotateSprite 105 555 0",
                                        "DisplaySprite 105 480 197",
                                        "RotateSprite 106 181 0",
                                        "DisplaySprite 106 480 197",
                                        "RotateSprite 107 60 0",
                                        "DisplaySprite 107 480 197",
                                        "FlipBuffers",
                                    });
    EXPECT_EQ(expected, rt.log.Only({"ClearScreen", "WaitWindowEvent", "DefWindowProc", "DisplaySprite",
                                     "RotateSprite 105", "RotateSprite 106", "RotateSprite 107", "FlipBuffers"}));

    const std::vector<std::string> readings = {"ElapsedMilliseconds", "LocalHour",   "LocalMinute",
                                               "LocalMinute",         "LocalSecond", "LocalSecond"};
    EXPECT_EQ(readings, rt.log.Only({"Elapsed", "Local"}));
    // The preview variant of the flake step: sizes 4 to 14 whatever the display.
    EXPECT_EQ(100, scene::PreviewFlakesStarted());
    EXPECT_EQ(0, scene::SceneFlakesStarted());
    EXPECT_EQ(rt.log.Count("Random 4 14"), 100);
    // Neither keyboard nor mouse is read, nor anything played.
    EXPECT_TRUE(rt.log.Only({"Examine", "Keyboard", "Mouse", "ReleaseMouse"}).empty());
}

TEST_F(PreviewRun, RoomFrameFollowsTheLightsRule)
{
    preview::SetUpPreview();
    const std::pair<std::int64_t, int> cases[] = {{0, 101}, {499, 101}, {500, 102}, {999, 102}, {1000, 101},
                                                 {123456, 101}, {123789, 102}};
    for (const auto& [elapsed, frame] : cases) {
        rt.log.Clear();
        rt.clock.elapsed = elapsed;
        preview::PreviewPass();
        EXPECT_EQ(1, rt.log.Count("DisplaySprite " + std::to_string(frame) + " 0 0")) << elapsed;
        EXPECT_EQ(0, rt.log.Count("DisplaySprite " + std::to_string(frame == 101 ? 102 : 101) + " 0 0")) << elapsed;
    }
}

TEST_F(PreviewRun, EveryMessageMakesOnePass)
{
    preview::SetUpPreview();
    rt.windows.messages = {platform::kMessagePaint, platform::kMessageMouseMove, platform::kMessageSize};
    rt.log.Clear();
    for (int i = 0; i < 4; ++i) preview::PreviewPass();
    EXPECT_EQ(4, rt.screen.flips);
    const std::vector<std::string> waits = {"WaitWindowEvent 15", "WaitWindowEvent 512", "WaitWindowEvent 5",
                                            "WaitWindowEvent 275"};
    EXPECT_EQ(waits, rt.log.Only({"WaitWindowEvent"}));
}

TEST_F(PreviewRun, ScreenOrSpritesFailingKeepTheLoopHarmless)
{
    rt.screen.openResult = 0;
    for (int sprite = 1; sprite <= 107; ++sprite) rt.screen.failingLoads.insert(sprite);
    preview::SetUpPreview();
    rt.log.Clear();
    preview::PreviewPass();
    EXPECT_EQ(1, rt.screen.flips);
    // Nothing to draw the calendar on.
    EXPECT_TRUE(rt.log.Only({"DrawText"}).empty());
}

TEST_F(PreviewRun, MessagesOtherThanTheEndsGoToTheDefaultHandling)
{
    rt.windows.defaultResult = 42;
    for (int message : {platform::kMessageTimer, platform::kMessagePaint, platform::kMessageSize,
                        platform::kMessageMouseMove, platform::kMessageShowWindow}) {
        rt.log.Clear();
        EXPECT_EQ(42, preview::PreviewWindowCallback(77, message, 3, 9));
        EXPECT_EQ(std::vector<std::string>{"DefWindowProc 77 " + std::to_string(message) + " 3 9"}, rt.log.calls);
    }
}

using PreviewRunDeathTest = PreviewRun;

TEST_F(PreviewRunDeathTest, CloseDestroyAndEndSessionEndTheProcessWithCodeZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int message : {platform::kMessageClose, platform::kMessageDestroy, platform::kMessageEndSession}) {
        EXPECT_EXIT(preview::PreviewWindowCallback(FakeWindows::HandleOf(0), message, 0, 0),
                    ::testing::ExitedWithCode(0), "")
            << message;
    }
}

TEST_F(PreviewRunDeathTest, NoHostWindowOrNoChildWindowEndsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* argument : {"", "12345", "$DEAD"}) {
        app::Program().previewArgument = argument;
        EXPECT_EXIT(preview::SetUpPreview(), ::testing::ExitedWithCode(0), "") << argument;
    }
    app::Program().previewArgument = std::to_string(kHost);
    rt.windows.windowOpens = false;
    EXPECT_EXIT(preview::SetUpPreview(), ::testing::ExitedWithCode(0), "");
}

} // namespace
