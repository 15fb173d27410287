// Damage-only drawing against full redraw on a virtual display (HV_NEEDS_DISPLAY): every frame pixel-identical.
#include "assets/backend_art.h"
#include "helpers/fake_runtime.h"
#include "helpers/xvfb.h"
#include "imaging/image_decoder.h"
#include "platform/backends.h"
#include "platform/fonts.h"
#include "platform/system.h"
#include "room/calendar.h"
#include "room/room.h"
#include "scene/scene.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// Xlib last: its macros would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 300;

// A frozen clock the test moves on frame by frame, with seeded random numbers.
class SteppedClock : public hv::test::FakeClock {
public:
    SteppedClock(hv::test::CallLog& log, unsigned seed) : FakeClock(log), random_(seed) { recordReadings = false; }

    int Random(int min, int max) override
    {
        if (max < min) return max;
        return std::uniform_int_distribution<int>(min, max)(random_);
    }

    // Frame i: 17 ms apart from 400 ms (the lights change every 500 ms),
    // 23:59:57 on 24 December, a second every 60 frames, so that frame 180
    // reads 00:00:00 on the 25th and repaints the calendar.
    void ShowFrame(int i)
    {
        elapsed = 400 + 17 * static_cast<std::int64_t>(i);
        const int s = 23 * 3600 + 59 * 60 + 57 + i / 60;
        const int daySeconds = s % 86400;
        day = s >= 86400 ? 25 : 24;
        weekday = s >= 86400 ? 5 : 4;
        hour = daySeconds / 3600;
        minute = daySeconds / 60 % 60;
        second = daySeconds % 60;
    }

private:
    std::mt19937 random_;
};

// An FNV-1a hash of the root window's pixels, as the X server holds them.
std::uint64_t ScreenHash(Display* x)
{
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image) return 0;
    std::uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < kHeight; ++y) {
        for (int px = 0; px < kWidth; ++px) {
            hash = (hash ^ (XGetPixel(image, px, y) & 0xFFFFFFu)) * 1099511628211ull;
        }
    }
    XDestroyImage(image);
    return hash;
}

class DamageOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display_.ok());
        setenv("DISPLAY", display_.name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        platform::PrepareFonts();
        platform::PrepareDesktop();
        imaging::RegisterSystemImageDecoder();
        room::LoadCalendarFonts(1.0);
        x_ = XOpenDisplay(display_.name().c_str());
        ASSERT_NE(x_, nullptr);
    }

    void TearDown() override
    {
        if (x_) XCloseDisplay(x_);
        platform::ReleaseScreens();
        platform::ReleaseFonts();
        unsetenv("HV_FULL_REDRAW");
    }

    // The scene from the same seed and the same frozen times, one hash per frame.
    std::vector<std::uint64_t> RunScene(bool fullRedraw)
    {
        if (fullRedraw) {
            setenv("HV_FULL_REDRAW", "1", 1);
        } else {
            unsetenv("HV_FULL_REDRAW");
        }
        hv::test::CallLog log;
        hv::test::FakeInput input{log};
        SteppedClock clock{log, 20261224};
        platform::Runtime rt;
        rt.screen = &platform::SdlScreenBackend(assets::SceneScreenArt());
        rt.input = &input;
        rt.clock = &clock;
        clock.ShowFrame(0);
        scene::SceneState state;
        std::vector<std::uint64_t> hashes;
        if (!scene::SetUpScene(rt, scene::SceneSettings{{kWidth, kHeight, 24, 60}, {0, 0}, ""}, state)) return hashes;
        rt.screen->SetFrameRate(0);
        for (int i = 0; i < kFrames; ++i) {
            clock.ShowFrame(i);
            scene::SceneFrame(rt, state);
            hashes.push_back(ScreenHash(x_));
        }
        scene::EndScene(rt, state);
        platform::ReleaseScreens();
        return hashes;
    }

    hv::test::VirtualDisplay display_{kWidth, kHeight};
    Display* x_ = nullptr;
};

TEST_F(DamageOnDisplay, EveryFrameMatchesTheFullRedrawAcrossBlinksSecondsAndMidnight)
{
    const std::vector<std::uint64_t> full = RunScene(true);
    const std::vector<std::uint64_t> damage = RunScene(false);
    ASSERT_EQ(full.size(), static_cast<std::size_t>(kFrames));
    ASSERT_EQ(damage.size(), full.size());
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(damage[i], full[i]) << "frame " << i << " differs from the full redraw";
    }
    // The frames really change: snow, lights, hands and calendar.
    int changes = 0;
    for (int i = 1; i < kFrames; ++i) changes += full[i] != full[i - 1];
    EXPECT_GT(changes, kFrames / 2);
}

} // namespace
