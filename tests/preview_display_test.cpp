// The preview run for real inside a small host window of ours on a virtual display (HV_NEEDS_DISPLAY).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helpers/x11_windows.h"
#include "helpers/display_test.h"

namespace {

// The host: a 400 x 300 window at (100, 100), magenta, so that what is not
// covered by the preview is easy to tell.
constexpr int kHostX = 100, kHostY = 100, kHostW = 400, kHostH = 300;
constexpr unsigned long kMagenta = 0xFF00FF;
// The preview inside it at 96 DPI: the host's width, 16:9, centred vertically.
constexpr int kChildY = 38, kChildH = 225;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Pixels of the host's area, read back from the display.
struct Picture {
    int w = 0, h = 0;
    std::vector<Rgb> pixels;
    const Rgb& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x]; }
};

// The host may already be gone when the test tidies up.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

int Distance(const Rgb& a, const Rgb& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class PreviewOnDisplay : public ::testing::Test {
protected:
    void Begin()
    {
        server_ = std::make_unique<VirtualDisplay>(1920, 1080);
        ASSERT_TRUE(server_->ok());
        x_ = XOpenDisplay(server_->name().c_str());
        ASSERT_NE(nullptr, x_);
        XSetErrorHandler(IgnoreXError);
        const std::string folder = config_.path() + "/Hollyvane Christmas 2019";
        ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
        // Music switched on: the preview must play none all the same.
        WriteFile(folder + "/Settings.pref", SettingsBytes("[Music]\nA = 1\nV = 100"));
    }

    void TearDown() override
    {
        program_.reset();
        if (x_) XCloseDisplay(x_);
    }

    Window MakeHost()
    {
        const Window host =
            XCreateSimpleWindow(x_, DefaultRootWindow(x_), kHostX, kHostY, kHostW, kHostH, 0, 0, kMagenta);
        XMapWindow(x_, host);
        XSync(x_, False);
        return host;
    }

    std::string AudioFile() const { return config_.path() + "/audio.raw"; }

    void Start(const std::vector<std::string>& args)
    {
        program_ = std::make_unique<Program>(args, std::map<std::string, std::string>{
                                                       {"DISPLAY", server_->name()},
                                                       {"XDG_CONFIG_HOME", config_.path()},
                                                       {"HOME", config_.path()},
                                                       {"SDL_AUDIODRIVER", "disk"},
                                                       {"SDL_DISKAUDIOFILE", AudioFile()},
                                                   });
    }

    // The preview started in host, once it shows the scene.
    bool StartIn(Window host)
    {
        Start({"/p", std::to_string(host)});
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            if (!program_->running()) return false;
            // The sky of the backdrop is blue, the room brown: the scene is up
            // once the child's area is neither black nor magenta.
            const Picture p = Grab();
            if (Child(host) != 0 && Distance(p.At(kHostW / 2, kHostH / 2), Rgb{0, 0, 0}) > 60 &&
                Distance(p.At(kHostW / 2, kHostH / 2), Rgb{255, 0, 255}) > 60) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    Window Child(Window host) { return hv::test::FirstChild(x_, host); }

    Picture Grab()
    {
        Picture p;
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), kHostX, kHostY, kHostW, kHostH, AllPlanes, ZPixmap);
        if (!image) return p;
        p.w = kHostW;
        p.h = kHostH;
        p.pixels.resize(static_cast<std::size_t>(kHostW) * kHostH);
        for (int y = 0; y < kHostH; ++y) {
            for (int x = 0; x < kHostW; ++x) {
                const unsigned long v = XGetPixel(image, x, y);
                p.pixels[static_cast<std::size_t>(y) * kHostW + x] =
                    Rgb{static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255)};
            }
        }
        XDestroyImage(image);
        return p;
    }

    // The room art over the backdrop, squeezed to the child's size, as ImageMagick sees it.
    static Picture Reference(const char* roomFrame)
    {
        Picture p;
        const std::string images = std::string(HV_SOURCE_DIR) + "/assets/images/";
        const std::string command = "convert '" + images + "NightBackdrop.png' '" + images + roomFrame +
                                    "' -composite -resize " + std::to_string(kHostW) + "x" + std::to_string(kChildH) +
                                    "! -depth 8 rgb:-";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return p;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(kHostW) * kChildH * 3);
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), pipe);
        ::pclose(pipe);
        if (got != bytes.size()) return p;
        p.w = kHostW;
        p.h = kChildH;
        for (std::size_t i = 0; i < bytes.size(); i += 3) p.pixels.push_back(Rgb{bytes[i], bytes[i + 1], bytes[i + 2]});
        return p;
    }

    // Mean difference per pixel between the child's part of a grab and a reference.
    static double MeanDifference(const Picture& grab, const Picture& reference, int shiftX = 0)
    {
        double sum = 0;
        for (int y = 0; y < kChildH; ++y) {
            for (int x = 0; x < kHostW; ++x) {
                const int rx = std::min(kHostW - 1, std::max(0, x + shiftX));
                sum += Distance(grab.At(x, kChildY + y), reference.At(rx, y));
            }
        }
        return sum / (kHostW * kChildH);
    }

    // How many pixels of the tree differ between two grabs. The tree stands
    // at x 58 to 499 and y 429 to 934 of the 2048 x 1024 room art.
    static int TreeChanges(const Picture& a, const Picture& b)
    {
        int changed = 0;
        for (int y = kChildY + 429 * kChildH / 1024; y < kChildY + 934 * kChildH / 1024; ++y) {
            for (int x = 58 * kHostW / 2048; x < 499 * kHostW / 2048; ++x)
                changed += Distance(a.At(x, y), b.At(x, y)) > 60;
        }
        return changed;
    }

    // Whether the lights change between two grabs half a second apart (a
    // grab that straddles a change of frame is tried again).
    bool LightsChange()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Picture first = Grab();
            std::this_thread::sleep_for(500ms);
            if (TreeChanges(first, Grab()) > 50) return true;
        }
        return false;
    }

    bool Ends(int& code) { return program_->Wait(1s, code); }

    std::unique_ptr<VirtualDisplay> server_;
    Display* x_ = nullptr;
    TempDir config_;
    std::unique_ptr<Program> program_;
};

TEST_F(PreviewOnDisplay, WholeSceneInASixteenByNineChildCentredInTheHost)
{
    Begin();
    const Window host = MakeHost();
    ASSERT_TRUE(StartIn(host));

    XWindowAttributes child{};
    ASSERT_TRUE(XGetWindowAttributes(x_, Child(host), &child));
    EXPECT_EQ(0, child.x);
    EXPECT_EQ(kChildY, child.y);
    EXPECT_EQ(kHostW, child.width);
    EXPECT_EQ(kChildH, child.height);
    EXPECT_EQ(0, child.border_width);

    std::this_thread::sleep_for(300ms);
    const Picture grab = Grab();
    // The host shows above and below the preview.
    for (int x : {0, kHostW / 2, kHostW - 1}) {
        for (int y : {0, kChildY - 1, kChildY + kChildH, kHostH - 1}) {
            EXPECT_EQ(0, Distance(grab.At(x, y), Rgb{255, 0, 255})) << x << "," << y;
        }
    }
    // The whole room, squeezed into the child: close to the art, and far from
    // the same art shifted by a tenth of the width.
    const Picture a = Reference("RoomFrameA.png");
    const Picture b = Reference("RoomFrameB.png");
    ASSERT_EQ(a.pixels.size(), static_cast<std::size_t>(kHostW) * kChildH);
    const double close = std::min(MeanDifference(grab, a), MeanDifference(grab, b));
    EXPECT_LT(close, 25.0);
    EXPECT_GT(MeanDifference(grab, a, kHostW / 10), 2 * close);

    // Music is on in the settings, yet no audio device was ever opened.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(program_->running());
    EXPECT_FALSE(FileExists(AudioFile()));
}

TEST_F(PreviewOnDisplay, TreeLightsChangeEveryHalfSecond)
{
    Begin();
    const Window host = MakeHost();
    ASSERT_TRUE(StartIn(host));
    EXPECT_TRUE(LightsChange());
}

TEST_F(PreviewOnDisplay, KeysAndClicksChangeNothing)
{
    Begin();
    const Window host = MakeHost();
    ASSERT_TRUE(StartIn(host));
    const std::string inside = std::to_string(kHostX + 200) + " " + std::to_string(kHostY + 150);
    EXPECT_EQ(0, server_->Run("xdotool mousemove " + inside +
                              " click 1 click 3 mousemove_relative 5 5 key a key "
                              "Escape key space"));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(program_->running());
    EXPECT_NE(0u, Child(host));
    EXPECT_TRUE(LightsChange());
}

TEST_F(PreviewOnDisplay, CloseRequestHostGoneOrSigtermEndWithCodeZero)
{
    Begin();
    const struct {
        const char* name;
        void (*act)(Display*, Window host, Window child, Program&);
    } ways[] = {
        {"close request", [](Display* x, Window, Window child, Program&) { hv::test::SendCloseRequest(x, child); }},
        {"host destroyed",
         [](Display* x, Window host, Window, Program&) {
             XDestroyWindow(x, host);
             XFlush(x);
         }},
        {"SIGTERM", [](Display*, Window, Window, Program& program) { program.Signal(SIGTERM); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const Window host = MakeHost();
        ASSERT_TRUE(StartIn(host));
        way.act(x_, host, Child(host), *program_);
        int code = -1;
        EXPECT_TRUE(Ends(code)) << "still running a second later";
        EXPECT_EQ(0, code);
        XDestroyWindow(x_, host);
        XSync(x_, False);
    }
}

TEST_F(PreviewOnDisplay, WithoutAWindowEndsAtOnceWithCodeZero)
{
    Begin();
    const Window gone = MakeHost();
    XDestroyWindow(x_, gone);
    XSync(x_, False);
    const std::vector<std::vector<std::string>> runs = {
        {"/p"}, {"/p", "12345"}, {"/p", "window"}, {"/p", "-1"}, {"/p", std::to_string(gone)}};
    for (const auto& args : runs) {
        SCOPED_TRACE(args.back());
        Start(args);
        int code = -1;
        EXPECT_TRUE(program_->Wait(5s, code)) << "still running";
        EXPECT_EQ(0, code);
    }
}

} // namespace
