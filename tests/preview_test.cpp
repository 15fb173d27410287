// Unit tests of the preview against recording fakes: window geometry, handle, surface, clock, calendar, passes, end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/modes.h"
#include "helpers/fake_windows.h"
#include "platform/windows.h"
#include "preview/preview.h"

namespace {

using hv::test::DisplayedLayers;
using hv::test::DrawnPages;
using hv::test::FakePreviewRuntime;
using hv::test::FakeWindows;
using hv::test::Page;

constexpr platform::WindowHandle kHost = 4660;

TEST(PreviewWindowGeometry, SixteenByNineAcrossTheHostCentredVertically)
{
    struct Case {
        int right, bottom, dpi;
        preview::WindowGeometry logical;
    };
    const Case cases[] = {
        // 85.5 rounds to 86, 13.25 to 13.
        {152, 112, 96, {0, 13, 152, 86}},
        // 101.33 x 57 logical at y 8.83.
        {152, 112, 144, {0, 9, 101, 57}},
        {228, 168, 144, {0, 13, 152, 86}},
        // A host wider than 16:9: the window reaches above and below it.
        {400, 200, 96, {0, -12, 400, 225}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.right) + "x" + std::to_string(c.bottom) + " at " + std::to_string(c.dpi));
        const double factor = c.dpi / 96.0;
        const preview::WindowGeometry g = preview::PreviewWindowGeometry(c.right, c.bottom, factor);
        EXPECT_EQ(c.logical.x, g.x);
        EXPECT_EQ(c.logical.y, g.y);
        EXPECT_EQ(c.logical.w, g.w);
        EXPECT_EQ(c.logical.h, g.h);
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
        {"4294967297", 1}, // 2^32 + 1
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

preview::PreviewSettings Desktop(int w, int h, const std::string& host = std::to_string(kHost))
{
    return preview::PreviewSettings{{w, h, 32, 60}, 1.0, host};
}

std::string Handle()
{
    return std::to_string(FakeWindows::HandleOf(0));
}

// ---------------------------------------------------------------- set-up

struct SetUpCase {
    const char* name;
    int w, h;
    platform::ClientRect host;
    std::string window;      // how the child window is opened (logical units)
    std::string screen;      // the surface shown in it
    room::RoomLayout layout; // the clock at natural size where the scene puts it
};

void PrintTo(const SetUpCase& c, std::ostream* os)
{
    *os << c.name;
}

const SetUpCase kSetUps[] = {
    {"Desktop1920x1080",
     1920,
     1080,
     {152, 112},
     "OpenWindow 0 0 13 152 86 '' 1 4660",
     "2030 1025",
     {0, 360, 127, 480, 267}},
    {"Desktop3840x2160",
     3840,
     2160,
     {228, 168},
     "OpenWindow 0 0 20 228 128 '' 1 4660",
     "3950 2105",
     {0, 720, 255, 840, 395}},
    {"Desktop1366x768",
     1366,
     768,
     {400, 200},
     "OpenWindow 0 0 -12 400 225 '' 1 4660",
     "1476 713",
     {0, 255, 90, 375, 230}},
};

class PreviewSetUp : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(PreviewSetUp, ChildWindowSurfaceSpritesCalendarAndZooms)
{
    const SetUpCase& c = GetParam();
    FakePreviewRuntime rt;
    rt.windows.hosts[kHost] = c.host;
    preview::PreviewState state;
    ASSERT_TRUE(preview::SetUpPreview(rt.runtime, Desktop(c.w, c.h), state));

    EXPECT_EQ(rt.log.Only({"GetClientRect", "OpenWindow", "OpenWindowedScreen", "SetWindow"}),
              (std::vector<std::string>{"GetClientRect 4660", c.window,
                                        "OpenWindowedScreen " + Handle() + " 0 0 " + c.screen + " stretch 0 0",
                                        "SetWindowState 0 maximised", "SetWindowState 0 normal"}));
    EXPECT_EQ(rt.log.Only({"LoadSprite"}).size(), 107u);
    EXPECT_TRUE(rt.log.Only({"OpenScreen", "SpriteQuality", "SetFrameRate"}).empty());
    // The room and the backdrop cover the surface; the clock sprites keep their natural sizes.
    const std::string surface = c.screen;
    EXPECT_EQ(rt.log.Only({"ZoomSprite"}),
              (std::vector<std::string>{"ZoomSprite 101 " + surface, "ZoomSprite 102 " + surface,
                                        "ZoomSprite 103 " + surface}));
    EXPECT_EQ(280, rt.screen.SpriteWidth(104));
    EXPECT_EQ(140, rt.screen.SpriteHeight(105));
    EXPECT_EQ(state.layout.roomTop, c.layout.roomTop);
    EXPECT_EQ(state.layout.faceX, c.layout.faceX);
    EXPECT_EQ(state.layout.faceY, c.layout.faceY);
    EXPECT_EQ(state.layout.handX, c.layout.handX);
    EXPECT_EQ(state.layout.handPivotY, c.layout.handPivotY);
    // Snow over the desktop's size, flakes 4 to 14 whatever the display.
    EXPECT_EQ(state.snowArea.width, c.w);
    EXPECT_EQ(state.snowArea.height, c.h);
    EXPECT_EQ(state.snowArea.minSize, 4);
    EXPECT_EQ(state.snowArea.maxSize, 14);
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewSetUp, ::testing::ValuesIn(kSetUps),
                         [](const ::testing::TestParamInfo<SetUpCase>& p) { return std::string(p.param.name); });

TEST(PreviewSetUp, NoHostWindowOrNoChildWindowEndsThePreviewAtOnce)
{
    struct Case {
        const char* host;
        bool windowOpens;
        const char* reported;
    };
    const Case cases[] = {
        {"", true, "the preview's host window \"\": no such window"},
        {"12345", true, "the preview's host window \"12345\": no such window"},
        {"$DEAD", true, "the preview's host window \"$DEAD\": no such window"},
        {"4660", false, "the preview's window inside window 4660: could not be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        FakePreviewRuntime rt;
        rt.windows.hosts[kHost] = {152, 112};
        rt.windows.windowOpens = c.windowOpens;
        ::testing::internal::CaptureStderr();
        app::RunPreview(rt.runtime, Desktop(1920, 1080, c.host));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("hollyvane-christmas: ") + c.reported + "\n");
        EXPECT_TRUE(rt.log.Only({"OpenWindowedScreen", "LoadSprite", "WaitWindowEvent"}).empty());
    }
}

TEST(PreviewCalendar, MonthAt500AndDayAt560AndNoWeekday)
{
    struct Case {
        int month, day;
        std::vector<std::string> lines; // fake widths: 10 per byte plus the font number
    };
    const Case cases[] = {
        {12, 24, {"font 0 'Dec.' at 715 500", "font 1 '24' at 725 560"}},
        {5, 1, {"font 0 'May' at 720 500", "font 1 '1' at 730 560"}},
        {13, 31, {"font 0 'Dec.' at 715 500", "font 1 '31' at 725 560"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        FakePreviewRuntime rt;
        rt.windows.hosts[kHost] = {152, 112};
        rt.clock.month = c.month;
        rt.clock.day = c.day;
        preview::PreviewState state;
        ASSERT_TRUE(preview::SetUpPreview(rt.runtime, Desktop(1920, 1080), state));
        EXPECT_EQ(DrawnPages(rt.log), (std::vector<Page>{{101, false, c.lines}, {102, false, c.lines}}));
    }
}

// ---------------------------------------------------------------- passes and their end

class PreviewPasses : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt.windows.hosts[kHost] = {152, 112};
        ASSERT_TRUE(preview::SetUpPreview(rt.runtime, Desktop(1920, 1080), state));
        rt.log.Clear();
    }
    FakePreviewRuntime rt;
    preview::PreviewState state;
};

// Only the timer's tick draws: a paint request, pointer motion or a change of
// size draws nothing, so that they neither cost a frame nor speed the snow up.
TEST_F(PreviewPasses, OnlyTheTimerBringsAFrameOfTheRoomOnSkyBlue)
{
    using Kind = platform::WindowMessage::Kind;
    rt.clock.elapsed = 500;
    const platform::WindowMessage messages[] = {hv::test::Message(Kind::Other),
                                                hv::test::NewSize(preview::kPreviewWindow, 200, 150), hv::test::Tick(),
                                                hv::test::Message(Kind::Other)};
    rt.windows.messages.assign(std::begin(messages), std::end(messages));
    rt.windows.messages.push_back(hv::test::Message(Kind::EndOfSession));
    app::RunPreview(rt.runtime, Desktop(1920, 1080));

    std::vector<std::string> expected;
    for (const platform::WindowMessage& message : messages) {
        expected.push_back("WaitWindowEvent " + hv::test::Describe(message));
        if (message.kind == Kind::Tick) {
            expected.push_back("ClearScreen 50,100,200");
            expected.push_back("FlipBuffers");
        }
    }
    expected.push_back("WaitWindowEvent end of session");
    EXPECT_EQ(rt.log.Only({"ClearScreen", "WaitWindowEvent", "FlipBuffers"}), expected);
    EXPECT_EQ(rt.log.Only({"OpenWindowedScreen"}).size(), 1u); // the set-up's; the new size opens none
    EXPECT_EQ(DisplayedLayers(rt.log), (std::vector<std::string>{"103 0 0", "snow", "102 0 0", "104 360 127",
                                                                 "105 480 197", "106 480 197", "107 480 197"}));
    // Neither keyboard nor mouse is read.
    EXPECT_TRUE(rt.log.Only({"Examine", "Keyboard", "Mouse", "ReleaseMouse"}).empty());
    EXPECT_EQ(rt.screen.flips, 1);
}

TEST_F(PreviewPasses, CloseDestroyAndEndSessionEndThePreviewWithNothingDrawn)
{
    using Kind = platform::WindowMessage::Kind;
    for (Kind kind : {Kind::CloseRequest, Kind::Gone, Kind::EndOfSession}) {
        const platform::WindowMessage message = hv::test::Message(kind);
        SCOPED_TRACE(hv::test::Describe(message));
        rt.log.Clear();
        rt.windows.messages = {hv::test::Tick(), message, hv::test::Tick()};
        const int flips = rt.screen.flips;
        app::RunPreview(rt.runtime, Desktop(1920, 1080));
        // One pass for the tick, then the end.
        EXPECT_EQ(rt.screen.flips, flips + 1);
        EXPECT_EQ(rt.log.Only({"WaitWindowEvent"}),
                  (std::vector<std::string>{"WaitWindowEvent tick", "WaitWindowEvent " + hv::test::Describe(message)}));
        EXPECT_EQ(rt.windows.messages.size(), 1u);
    }
}

TEST(PreviewFrame, ScreenOrSpritesFailingKeepTheLoopHarmless)
{
    FakePreviewRuntime failing;
    failing.windows.hosts[kHost] = {152, 112};
    failing.screen.openResult = 0;
    for (int sprite = 1; sprite <= 107; ++sprite) failing.screen.failingLoads.insert(sprite);
    preview::PreviewState failingState;
    ASSERT_TRUE(preview::SetUpPreview(failing.runtime, Desktop(1920, 1080), failingState));
    preview::PreviewFrame(failing.runtime, failingState);
    EXPECT_EQ(1, failing.screen.flips);
    // Nothing to draw the calendar on.
    EXPECT_TRUE(DrawnPages(failing.log).empty());
}

} // namespace
