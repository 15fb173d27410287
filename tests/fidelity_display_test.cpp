// The software compositor against the full redraw through SDL on a virtual display (HV_NEEDS_DISPLAY): scene, hack, preview, frame for frame.
#include "assets/backend_art.h"
#include "helpers/fake_runtime.h"
#include "helpers/xvfb.h"
#include "imaging/image_decoder.h"
#include "platform/backends.h"
#include "platform/fonts.h"
#include "platform/windows.h"
#include "platform/system.h"
#include "room/calendar.h"
#include "room/room.h"
#include "preview/preview.h"
#include "scene/hack.h"
#include "scene/scene.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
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

// One frame as the X server holds it: 0xRRGGBB for each pixel of w x h from the root's corner.
struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint32_t> rgb;
};

Picture Grab(Display* x, int w, int h)
{
    Picture p;
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!image) return p;
    p.w = w;
    p.h = h;
    p.rgb.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int px = 0; px < w; ++px)
            p.rgb[static_cast<std::size_t>(y) * w + px] = XGetPixel(image, px, y) & 0xFFFFFFu;
    }
    XDestroyImage(image);
    return p;
}

// How far two frames are apart: the mean of each pixel's largest channel
// difference, and how many pixels differ by more than kFar in a channel.
constexpr int kFar = 64;

struct Apart {
    double mean = 0.0;
    long far = 0;
    bool same = true; // equal to the last pixel
};

Apart Compare(const Picture& a, const Picture& b)
{
    Apart d;
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return Apart{255.0, static_cast<long>(a.rgb.size()), false};
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        int most = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int ca = static_cast<int>(a.rgb[i] >> shift & 0xFFu),
                      cb = static_cast<int>(b.rgb[i] >> shift & 0xFFu);
            most = std::max(most, std::abs(ca - cb));
        }
        sum += most;
        if (most > kFar) ++d.far;
        if (most) d.same = false;
    }
    d.mean = sum / static_cast<double>(a.rgb.size());
    return d;
}

enum class Mode { scene, hack, preview };

// The frames compared: the first ones, the lights' change (frame 6, 502 ms),
// each second hand's step (every 60 frames), midnight (180: the minute, the
// hour and the calendar change), and every 25th between.
bool Compared(int i)
{
    static const std::set<int> events = {0,   1,   2,   5,   6,   7,   59,  60,  61, 119,
                                         120, 121, 179, 180, 181, 239, 240, 241, 299};
    return events.count(i) > 0 || i % 25 == 0;
}

// A window of w x h at the root's corner, as a screen-saver host's.
Window HostWindow(Display* x, int w, int h)
{
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, w, h, 0, 0, 0);
    XMapWindow(x, window);
    XSync(x, False);
    return window;
}

// A mode and how far its frames may be from the full redraw's.
struct FidelityCase {
    Mode mode;
    double mostMean;     // of a frame's largest channel differences
    double mostFarShare; // of its pixels more than kFar apart
};

class FidelityOnDisplay : public ::testing::TestWithParam<FidelityCase> {
protected:
    // One server for every mode: SDL's video and the windows stay connected to it.
    static void SetUpTestSuite() { display_ = new hv::test::VirtualDisplay(kWidth, kHeight); }
    static void TearDownTestSuite()
    {
        platform::ReleaseScreens();
        platform::ReleaseWindows();
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(display_->ok());
        setenv("DISPLAY", display_->name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        platform::PrepareFonts();
        platform::PrepareDesktop();
        imaging::RegisterSystemImageDecoder();
        room::LoadCalendarFonts(1.0);
        x_ = XOpenDisplay(display_->name().c_str());
        ASSERT_NE(x_, nullptr);
    }

    void TearDown() override
    {
        if (x_) XCloseDisplay(x_);
        platform::ReleaseScreens();
        platform::ReleaseWindows();
        platform::ReleaseFonts();
        unsetenv("HV_FULL_REDRAW");
    }

    // The mode from the same seed and the same frozen times: the frames compared, in order.
    std::vector<Picture> Run(Mode mode, bool fullRedraw)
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
        rt.windows = &platform::NativeWindowsBackend();
        rt.input = &input;
        rt.clock = &clock;
        clock.ShowFrame(0);
        std::vector<Picture> frames;
        const int w = mode == Mode::preview ? 320 : kWidth, h = mode == Mode::preview ? 180 : kHeight;
        const Window host = mode == Mode::scene ? 0 : HostWindow(x_, w, h);
        scene::SceneState scene;
        scene::HackState hack;
        preview::PreviewState preview;
        bool ready = false;
        if (mode == Mode::scene) {
            ready = scene::SetUpScene(rt, scene::SceneSettings{{kWidth, kHeight, 24, 60}, {0, 0}, ""}, scene);
        } else if (mode == Mode::hack) {
            scene::HackSettings settings;
            settings.where = scene::HackWindow::Given;
            settings.window = host;
            settings.silent = true;
            ready = scene::SetUpHack(rt, settings, hack);
        } else {
            ready = preview::SetUpPreview(
                rt, preview::PreviewSettings{{kWidth, kHeight, 24, 60}, 1.0, std::to_string(host)}, preview);
        }
        if (!ready) return frames;
        rt.screen->SetFrameRate(0);
        for (int i = 0; i < kFrames; ++i) {
            clock.ShowFrame(i);
            if (mode == Mode::scene) {
                scene::SceneFrame(rt, scene);
            } else if (mode == Mode::hack) {
                scene::HackFrame(rt, hack);
            } else {
                preview::PreviewFrame(rt, preview);
            }
            XSync(x_, False);
            if (Compared(i)) frames.push_back(Grab(x_, w, h));
        }
        if (mode == Mode::scene) scene::EndScene(rt, scene);
        platform::ReleaseScreens();
        platform::ReleaseWindows();
        if (host) XDestroyWindow(x_, host);
        XSync(x_, False);
        return frames;
    }

    static hv::test::VirtualDisplay* display_;
    Display* x_ = nullptr;
};

hv::test::VirtualDisplay* FidelityOnDisplay::display_ = nullptr;

// The compositor turns the flakes and hands from premultiplied pixels, its
// angles in steps of half a pixel at a picture's corners (a quarter at most),
// where SDL turns straight pixels at the exact angle: their edges may differ
// by a shade. Everything else (backdrop, room, lights, calendar, where each
// flake is) is the same pixels. A flake or hand misplaced by a pixel, a
// missed rectangle, a stale light or second hand differs by far more: a
// hundred pixels or more by more than kFar (the flakes' old places left
// standing: 424 of them), where the turns alone give none. The preview draws its hundred flakes 1 to 4 pixels wide, where the
// two ways of turning a picture of 2 x 2 pixels give each flake other pixels
// (a mean of 0.6 of a shade, 0.16 % of the pane's pixels): its bound is
// looser, and the scene and the hack, which compose through the same code,
// hold the compositor to the tight one.
const FidelityCase kFidelityCases[] = {
    {Mode::scene, 0.2, 0.0001},
    {Mode::hack, 0.2, 0.0001},
    {Mode::preview, 1.0, 0.003},
};

TEST_P(FidelityOnDisplay, EveryFrameAgreesWithTheFullRedrawOverLightsSecondsAndMidnight)
{
    const FidelityCase& c = GetParam();
    const std::vector<Picture> full = Run(c.mode, true);
    const std::vector<Picture> ours = Run(c.mode, false);
    ASSERT_FALSE(full.empty());
    ASSERT_EQ(ours.size(), full.size());
    int changes = 0;
    Apart worst{0.0, 0, true};
    for (std::size_t i = 0; i < full.size(); ++i) {
        const Apart d = Compare(ours[i], full[i]);
        worst.mean = std::max(worst.mean, d.mean);
        worst.far = std::max(worst.far, d.far);
        const long most = static_cast<long>(c.mostFarShare * static_cast<double>(full[i].rgb.size()));
        EXPECT_LE(d.mean, c.mostMean) << "frame " << i;
        EXPECT_LE(d.far, most) << "frame " << i;
        if (i > 0) changes += !Compare(full[i], full[i - 1]).same;
    }
    std::printf("%zu frames of %zu pixels compared: at worst a mean of %.3f, %ld pixels more than %d apart\n",
                full.size(), full[0].rgb.size(), worst.mean, worst.far, kFar);
    // The frames really change: snow, lights, hands and calendar.
    EXPECT_GT(changes, static_cast<int>(full.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, FidelityOnDisplay, ::testing::ValuesIn(kFidelityCases),
                         [](const ::testing::TestParamInfo<FidelityCase>& c) {
                             const Mode m = c.param.mode;
                             return std::string(m == Mode::scene ? "Scene" : m == Mode::hack ? "Hack" : "Preview");
                         });

} // namespace
