// The full-screen scene on a display whose size changes while it runs, on a virtual display (HV_NEEDS_DISPLAY).
#include "helpers/display_test.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "helpers/dummy_xorg.h"
#include "helpers/scene_picture.h"

namespace {

using hv::test::DummyXorg;

constexpr int kStartW = 1920, kStartH = 1080;

// A server the test can run commands on, whichever kind it is.
struct Server {
    std::string name;
    std::function<int(const std::string&)> run;
};

// Whether the whole room shows at w x h at the screen's corner within the time given.
bool RoomShowsWithin(Display* x, int w, int h, std::chrono::seconds limit, std::string& what)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (hv::test::ShowsTheRoom(x, 0, 0, w, h, what)) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

// The screen's size as the server has it now.
std::pair<int, int> RootSize(Display* x)
{
    Window root = 0;
    int left = 0, top = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(x, DefaultRootWindow(x), &root, &left, &top, &w, &h, &border, &depth)) return {0, 0};
    return {static_cast<int>(w), static_cast<int>(h)};
}

// Whether the picture at the corner changes within a second (the snow falls, the clock goes).
bool PictureMoves(Display* x, int w, int h)
{
    const hv::test::Picture before = hv::test::GrabScreen(x, 0, 0, w, h);
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(100ms);
        const hv::test::Picture now = hv::test::GrabScreen(x, 0, 0, w, h);
        if (now.pixels.size() != before.pixels.size()) return false;
        for (std::size_t p = 0; p < now.pixels.size(); ++p) {
            if (hv::test::Distance(now.pixels[p], before.pixels[p]) != 0) return true;
        }
    }
    return false;
}

// The user sets the display to a smaller size while the scene runs, the
// pointer standing where the smaller display no longer reaches (the server
// moves it onto the display): the scene lays itself out afresh at the new
// size, the whole room in its band and nothing cut off, goes on running, and
// a touch still ends it.
TEST(SceneOnADisplayThatChangesSize, LaysItselfOutAfreshAndGoesOnUntilTouched)
{
    const struct {
        const char* name;
        bool dummyXorg;     // Xorg's dummy driver (an output set to a mode), else Xvfb (its screen's size set)
        const char* change; // the command that changes the size
        int w, h;           // the size it changes to
        const char* touch;  // the user's touch that ends the scene
    } cases[] = {
        {"the screen's size set", false, "xrandr --fb 1280x720", 1280, 720, "xdotool key a"},
        {"the monitor set to another mode", true, "xrandr --output DUMMY0 --mode 1280x720", 1280, 720,
         "xdotool mousemove_relative 8 8"},
    };
    std::string notRun;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        std::unique_ptr<VirtualDisplay> xvfb;
        std::unique_ptr<DummyXorg> xorg;
        Server server;
        if (c.dummyXorg) {
            if (!hv::test::XorgDummyInstalled() || ::geteuid() != 0) {
                notRun = std::string(c.name) + ": needs Xorg with the dummy driver (Debian: xserver-xorg-core "
                                               "xserver-xorg-video-dummy), started as root";
                continue;
            }
            xorg = std::make_unique<DummyXorg>(folder.path(), 3840, 2160);
            ASSERT_TRUE(xorg->ok()) << "Xorg with the dummy driver did not start; its log: " << xorg->log();
            server = {xorg->name(), [&](const std::string& command) { return xorg->Run(command); }};
            ASSERT_EQ(0, server.run("xrandr --output DUMMY0 --mode " + std::to_string(kStartW) + "x" +
                                    std::to_string(kStartH) + " --primary --fb " + std::to_string(kStartW) + "x" +
                                    std::to_string(kStartH)));
        } else {
            xvfb = std::make_unique<VirtualDisplay>(kStartW, kStartH);
            ASSERT_TRUE(xvfb->ok());
            server = {xvfb->name(), [&](const std::string& command) { return xvfb->Run(command); }};
        }
        Display* x = XOpenDisplay(server.name.c_str());
        ASSERT_NE(x, nullptr);
        const std::string settings = folder.path() + "/Hollyvane Christmas 2019";
        ::mkdir(settings.c_str(), 0755);
        WriteFile(settings + "/Settings.pref", SettingsBytes("[Music]\nA = 0\nV = 50"));
        ASSERT_EQ(
            0, server.run("xdotool mousemove " + std::to_string(kStartW - 100) + " " + std::to_string(kStartH - 60)));

        Program program({"/s"}, {{"DISPLAY", server.name},
                                 {"XDG_CONFIG_HOME", folder.path()},
                                 {"HOME", folder.path()},
                                 {"SDL_AUDIODRIVER", "dummy"}});
        std::string what;
        EXPECT_TRUE(RoomShowsWithin(x, kStartW, kStartH, 30s, what)) << "at the start: " << what;
        // Xvfb's xrandr sets the screen's size and then fails to fit its one
        // output to it, which is what a user meets: the size is what counts.
        server.run(c.change + std::string(" >/dev/null 2>&1"));
        ASSERT_EQ(RootSize(x), std::make_pair(c.w, c.h)) << "the server did not change size";
        EXPECT_TRUE(RoomShowsWithin(x, c.w, c.h, 10s, what)) << "at the new size: " << what;
        const std::string shot =
            std::string(std::getenv("HV_SCREENSHOT_DIR") ? std::getenv("HV_SCREENSHOT_DIR") : ".") + "/scene-resized-" +
            (c.dummyXorg ? "xorg" : "xvfb") + ".png";
        EXPECT_EQ(0, server.run("import -window root '" + shot + "'"));
        ::testing::Test::RecordProperty(c.dummyXorg ? "screenshot-xorg" : "screenshot-xvfb", shot);
        ASSERT_TRUE(program.running()) << "the change of size ended the scene";
        EXPECT_TRUE(PictureMoves(x, c.w, c.h)) << "the scene stands still";
        EXPECT_TRUE(program.running());

        EXPECT_EQ(0, server.run(c.touch));
        int code = -1;
        EXPECT_TRUE(program.Wait(3s, code)) << "the touch did not end the scene";
        EXPECT_EQ(code, 0);
        XCloseDisplay(x);
    }
    // The cases that ran passed or failed above; a case that could not run
    // leaves the test skipped, never passed.
    if (!notRun.empty()) GTEST_SKIP() << "not run: " << notRun;
}

} // namespace
