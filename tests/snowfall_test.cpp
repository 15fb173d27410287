// Tests of the snowfall: start and size ranges, recycling, drawing, drift, turn and fall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "assets/catalogue.h"
#include "helpers/fake_runtime.h"
#include "scene/scene.h"
#include "scene/snowfall.h"

namespace {

using hv::test::FakeRuntime;

class SnowfallTest : public ::testing::Test {
protected:
    void SetDisplay(int w, int h)
    {
        app::Program().desktop0 = {w, h, 32, 60};
        app::Program().sceneScale = scene::SceneScaleFor(w, 2048);
    }
    void SetUp() override
    {
        scene::ResetSnowfall();
        SetDisplay(1920, 1080);
    }
    void TearDown() override
    {
        scene::ResetSnowfall();
        app::Program() = app::ProgramValues{};
    }
    FakeRuntime rt;
};

struct RangeCase {
    int w, h;
    std::string x, y, size;  // the Random calls of a start
};

TEST_F(SnowfallTest, StartDrawsPositionAndSizeFromTheDisplaysRanges)
{
    const RangeCase cases[] = {
        {1920, 1080, "Random 960 1920", "Random 60 1080", "Random 4 13"},
        {2560, 1440, "Random 1280 2560", "Random 80 1440", "Random 5 18"},
        {3840, 2160, "Random 1920 3840", "Random 120 2160", "Random 8 26"},
        {1366, 768, "Random 683 1366", "Random 42 768", "Random 3 9"},
        {1280, 1024, "Random 640 1280", "Random 192 1024", "Random 2 9"},
        {3440, 1440, "Random 1720 3440", "Random -140 1440", "Random 7 24"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        scene::ResetSnowfall();
        SetDisplay(c.w, c.h);
        rt.log.Clear();
        scene::StepFlake(1);
        const std::vector<std::string> expected = {c.x, c.y, c.size};
        const std::vector<std::string> randoms = rt.log.Only({"Random"});
        ASSERT_GE(randoms.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(randoms.begin(), randoms.begin() + 3), expected);
    }
}

TEST_F(SnowfallTest, PreviewSizesAreFourToFourteenOnEveryDisplay)
{
    for (auto [w, h] : {std::pair{1920, 1080}, {3840, 2160}, {1366, 768}}) {
        scene::ResetSnowfall();
        SetDisplay(w, h);
        rt.log.Clear();
        scene::StepPreviewFlake(7);
        const std::vector<std::string> randoms = rt.log.Only({"Random"});
        ASSERT_GE(randoms.size(), 3u);
        EXPECT_EQ(randoms[0], "Random " + std::to_string(w / 2) + " " + std::to_string(w));
        EXPECT_EQ(randoms[2], "Random 4 14");
    }
}

TEST_F(SnowfallTest, EachVariantStartsExactlyItsFirstHundredCalls)
{
    for (int n = 1; n <= 100; ++n) scene::StepFlake(n);
    EXPECT_EQ(scene::SceneFlakesStarted(), 100);
    EXPECT_EQ(scene::PreviewFlakesStarted(), 0);
    EXPECT_EQ(rt.log.Only({"Random"}).size(), 300u);  // x, y and size of each start

    rt.log.Clear();
    for (int n = 1; n <= 100; ++n) scene::StepFlake(n);
    EXPECT_TRUE(rt.log.Only({"Random"}).empty());  // nothing fell far enough to recycle
    EXPECT_EQ(scene::SceneFlakesStarted(), 100);

    scene::StepPreviewFlake(1);
    EXPECT_EQ(scene::PreviewFlakesStarted(), 1);
    EXPECT_EQ(scene::PreviewFlake(1).size, 4.0);
    EXPECT_EQ(scene::SceneFlake(1).size, 4.0);
}

TEST_F(SnowfallTest, StartedFlakeIsDrawnWhereItStartedThenFalls)
{
    rt.screen.LoadSprite(60, assets::SpriteAsset(60).start);
    rt.clock.randomValues = {1000, 300, 10};
    scene::StepFlake(60);
    EXPECT_EQ(rt.log.Only({"ZoomSprite", "DisplaySprite"}),
              (std::vector<std::string>{"ZoomSprite 60 20 20", "DisplaySprite 60 1000 300"}));
    EXPECT_NEAR(rt.screen.sprites[60].angle, 0.2f, 1e-6);
    const scene::FlakeState& f = scene::SceneFlake(60);
    EXPECT_DOUBLE_EQ(f.x, 1000.3);
    EXPECT_DOUBLE_EQ(f.y, 304.0);  // size 10 falls 4 pixels a frame
    EXPECT_EQ(f.size, 10.0);
    EXPECT_DOUBLE_EQ(f.speed, 4.0);
}

TEST_F(SnowfallTest, FlakeStartedBelowTheLineIsRecycledInTheSameCallAndNotDrawn)
{
    rt.clock.randomValues = {1000, 1000, 10, 1500, 4};
    scene::StepFlake(3);
    EXPECT_TRUE(rt.log.Only({"ZoomSprite", "DisplaySprite"}).empty());
    const scene::FlakeState& f = scene::SceneFlake(3);
    EXPECT_DOUBLE_EQ(f.x, 1500 - 0.3);
    EXPECT_DOUBLE_EQ(f.y, 60.0 + 1.6);
    EXPECT_EQ(f.size, 4.0);
}

struct LineCase {
    int w, h;
    double y;
    bool recycled;
    double restartHeight;
};

TEST_F(SnowfallTest, RecyclingHappensOnlyBelowTheLine)
{
    const LineCase cases[] = {
        {1920, 1080, 956.0, false, 60.0},
        {1920, 1080, 956.5, true, 60.0},
        {1366, 768, 661.5, false, 42.5},
        {1366, 768, 661.75, true, 42.5},
        {3440, 1440, 1516.0, false, -140.0},
        {3440, 1440, 1516.25, true, -140.0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " y " + std::to_string(c.y));
        SetDisplay(c.w, c.h);
        rt.log.Clear();
        rt.clock.randomValues = {1200, 6};
        scene::FlakeState f{1000.0, c.y, 10.0, 4.0};
        int started = 100;
        scene::StepFlakeRecord(f, started, 70, 4, 13);
        EXPECT_EQ(started, 100);
        const auto drawn = rt.log.Only({"DisplaySprite"});
        if (c.recycled) {
            EXPECT_TRUE(drawn.empty());
            EXPECT_EQ(rt.log.Only({"Random"}).size(), 2u);  // new x and size
            EXPECT_DOUBLE_EQ(f.y, c.restartHeight + 6 / 2.5);
            EXPECT_DOUBLE_EQ(f.x, 1200.3);
            EXPECT_EQ(f.size, 6.0);
        } else {
            EXPECT_EQ(drawn.size(), 1u);
            EXPECT_TRUE(rt.log.Only({"Random"}).empty());
            EXPECT_DOUBLE_EQ(f.y, c.y + 4.0);
        }
        // Drawn or not, the flake turns.
        EXPECT_EQ(rt.log.Only({"RotateSprite"}).size(), 1u);
    }
}

TEST_F(SnowfallTest, PositionsRoundHalvesToEven)
{
    struct {
        double x, y;
        const char* display;
    } cases[] = {
        {1000.5, 60.5, "DisplaySprite 70 1000 60"},
        {1001.5, 61.5, "DisplaySprite 70 1002 62"},
        {1000.4999, 60.5001, "DisplaySprite 70 1000 61"},
        {-0.5, -1.5, "DisplaySprite 70 0 -2"},
    };
    for (const auto& c : cases) {
        rt.log.Clear();
        scene::FlakeState f{c.x, c.y, 13.0, 5.2};
        int started = 100;
        scene::StepFlakeRecord(f, started, 70, 4, 13);
        EXPECT_EQ(rt.log.Only({"ZoomSprite", "DisplaySprite"}),
                  (std::vector<std::string>{"ZoomSprite 70 26 26", c.display}));
    }
}

TEST_F(SnowfallTest, Flake49DriftsLeftTurningAnticlockwiseAndFlake50Right)
{
    const std::uint8_t* png = assets::SpriteAsset(1).start;
    rt.screen.LoadSprite(49, png);
    rt.screen.LoadSprite(50, png);
    scene::FlakeState left{1000.0, 200.0, 10.0, 4.0};
    scene::FlakeState right{1000.0, 200.0, 10.0, 4.0};
    int started = 100;
    for (int frame = 0; frame < 60; ++frame) {
        scene::StepFlakeRecord(left, started, 49, 4, 13);
        scene::StepFlakeRecord(right, started, 50, 4, 13);
    }
    EXPECT_NEAR(left.x, 1000.0 - 18.0, 1e-9);
    EXPECT_NEAR(right.x, 1000.0 + 18.0, 1e-9);
    // 0.2 degrees a frame for a flake of size 10: 12 degrees a second.
    EXPECT_NEAR(rt.screen.sprites[49].angle, -12.0f, 1e-3);
    EXPECT_NEAR(rt.screen.sprites[50].angle, 12.0f, 1e-3);
    EXPECT_DOUBLE_EQ(left.y, 200.0 + 60 * 4.0);
    for (const std::string& call : rt.log.Only({"RotateSprite"})) {
        EXPECT_NE(call.back(), '0') << call;  // always added, never set
    }
}

} // namespace
