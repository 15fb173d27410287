// Tests of the snowfall: start and size ranges, recycling, drawing, drift, turn and fall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "helpers/fake_runtime.h"
#include "room/room.h"
#include "room/snowfall.h"

namespace {

using hv::test::FakeRuntime;

class SnowfallTest : public ::testing::Test {
protected:
    // The scene's snow on a display of w x h pixels with the usual room art.
    void SetDisplay(int w, int h) { area = room::SceneSnowArea(w, h, room::SceneScaleFor(w, 2048)); }
    void SetUp() override { SetDisplay(1920, 1080); }
    void Step(room::FlakeState& f, int& started, int n) { room::StepFlake(f, started, n, area, rt.screen, rt.clock); }
    void Step(room::FlakeField& field, int n) { Step(field.flakes[n], field.started, n); }

    FakeRuntime rt;
    room::SnowArea area;
};

struct RangeCase {
    int w, h;
    std::string x, y, size; // the Random calls of a start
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
        SetDisplay(c.w, c.h);
        rt.log.Clear();
        room::FlakeField field;
        Step(field, 1);
        const std::vector<std::string> expected = {c.x, c.y, c.size};
        const std::vector<std::string> randoms = rt.log.Only({"Random"});
        ASSERT_GE(randoms.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(randoms.begin(), randoms.begin() + 3), expected);
    }
}

TEST_F(SnowfallTest, EachFieldStartsExactlyItsFirstHundredSteps)
{
    room::FlakeField scene;
    room::FlakeField other;
    room::StepFlakes(scene, area, rt.screen, rt.clock);
    EXPECT_EQ(scene.started, 100);
    EXPECT_EQ(other.started, 0);
    EXPECT_EQ(rt.log.Only({"Random"}).size(), 300u); // x, y and size of each start

    rt.log.Clear();
    room::StepFlakes(scene, area, rt.screen, rt.clock);
    EXPECT_TRUE(rt.log.Only({"Random"}).empty()); // nothing fell far enough to recycle
    EXPECT_EQ(scene.started, 100);

    Step(other, 1);
    EXPECT_EQ(other.started, 1);
    EXPECT_EQ(other.flakes[1].size, 4.0);
    EXPECT_EQ(scene.flakes[1].size, 4.0);
}

TEST_F(SnowfallTest, StartedFlakeIsDrawnWhereItStartedThenFalls)
{
    rt.screen.LoadSprite(60, assets::SpriteAsset(60).start);
    rt.clock.randomValues = {1000, 300, 10};
    room::FlakeField field;
    Step(field, 60);
    EXPECT_EQ(rt.log.Only({"ZoomSprite", "DisplaySprite"}),
              (std::vector<std::string>{"ZoomSprite 60 20 20", "DisplaySprite 60 1000 300"}));
    EXPECT_NEAR(rt.screen.sprites[60].angle, 0.2f, 1e-6);
    const room::FlakeState& f = field.flakes[60];
    EXPECT_DOUBLE_EQ(f.x, 1000.3);
    EXPECT_DOUBLE_EQ(f.y, 304.0); // size 10 falls 4 pixels a frame
    EXPECT_EQ(f.size, 10.0);
    EXPECT_DOUBLE_EQ(f.speed, 4.0);
}

TEST_F(SnowfallTest, FlakeStartedBelowTheLineIsRecycledInTheSameCallAndNotDrawn)
{
    rt.clock.randomValues = {1000, 1000, 10, 1500, 4};
    room::FlakeField field;
    Step(field, 3);
    EXPECT_TRUE(rt.log.Only({"ZoomSprite", "DisplaySprite"}).empty());
    const room::FlakeState& f = field.flakes[3];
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
        {1920, 1080, 956.0, false, 60.0}, {1920, 1080, 956.5, true, 60.0},     {1366, 768, 661.5, false, 42.5},
        {1366, 768, 661.75, true, 42.5},  {3440, 1440, 1516.0, false, -140.0}, {3440, 1440, 1516.25, true, -140.0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " y " + std::to_string(c.y));
        SetDisplay(c.w, c.h);
        rt.log.Clear();
        rt.clock.randomValues = {1200, 6};
        room::FlakeState f{1000.0, c.y, 10.0, 4.0};
        int started = 100;
        Step(f, started, 70);
        EXPECT_EQ(started, 100);
        const auto drawn = rt.log.Only({"DisplaySprite"});
        if (c.recycled) {
            EXPECT_TRUE(drawn.empty());
            EXPECT_EQ(rt.log.Only({"Random"}).size(), 2u); // new x and size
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
        room::FlakeState f{c.x, c.y, 13.0, 5.2};
        int started = 100;
        Step(f, started, 70);
        EXPECT_EQ(rt.log.Only({"ZoomSprite", "DisplaySprite"}),
                  (std::vector<std::string>{"ZoomSprite 70 26 26", c.display}));
    }
}

TEST_F(SnowfallTest, Flake49DriftsLeftTurningAnticlockwiseAndFlake50Right)
{
    const std::uint8_t* png = assets::SpriteAsset(1).start;
    rt.screen.LoadSprite(49, png);
    rt.screen.LoadSprite(50, png);
    room::FlakeState left{1000.0, 200.0, 10.0, 4.0};
    room::FlakeState right{1000.0, 200.0, 10.0, 4.0};
    int started = 100;
    for (int frame = 0; frame < 60; ++frame) {
        Step(left, started, 49);
        Step(right, started, 50);
    }
    EXPECT_NEAR(left.x, 1000.0 - 18.0, 1e-9);
    EXPECT_NEAR(right.x, 1000.0 + 18.0, 1e-9);
    // 0.2 degrees a frame for a flake of size 10: 12 degrees a second.
    EXPECT_NEAR(rt.screen.sprites[49].angle, -12.0f, 1e-3);
    EXPECT_NEAR(rt.screen.sprites[50].angle, 12.0f, 1e-3);
    EXPECT_DOUBLE_EQ(left.y, 200.0 + 60 * 4.0);
    for (const std::string& call : rt.log.Only({"RotateSprite"})) {
        EXPECT_NE(call.back(), '0') << call; // always added, never set
    }
}

} // namespace
