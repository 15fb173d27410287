// The program as the hack of the real XScreenSaver daemon on a virtual display (HV_NEEDS_DISPLAY).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "helpers/disk_audio.h"
#include "helpers/scene_picture.h"
#include "helpers/xscreensaver.h"
#include "helpers/display_test.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using hv::test::XScreenSaverDaemon;

constexpr int kWidth = 1024, kHeight = 768;

// The classes of the windows at the top of the display, the root's children.
std::vector<std::string> TopLevelClasses(Display* x)
{
    std::vector<std::string> classes;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return classes;
    for (unsigned i = 0; i < count; ++i) {
        XClassHint hint{};
        if (XGetClassHint(x, children[i], &hint)) {
            classes.push_back(hint.res_class ? hint.res_class : "");
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        } else {
            classes.push_back("(no class)");
        }
    }
    if (children) XFree(children);
    return classes;
}

TEST(UnderXScreenSaver, RunsOnceDrawsTheScenePlaysMusicAndEndsWhenDeactivated)
{
    VirtualDisplay server(kWidth, kHeight);
    ASSERT_TRUE(server.ok());
    Display* x = XOpenDisplay(server.name().c_str());
    ASSERT_NE(nullptr, x);

    // No settings file: the program makes the default one, music on.
    XScreenSaverDaemon daemon(server, "hollyvane-christmas --root",
                              {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "~/audio.raw"}});
    ASSERT_TRUE(daemon.ok()) << daemon.Log();
    const std::string audioFile = daemon.home() + "/audio.raw";

    ASSERT_TRUE(daemon.Command("-activate"));
    const auto activated = std::chrono::steady_clock::now();
    std::vector<int> pids;
    while (pids.empty() && std::chrono::steady_clock::now() - activated < 10s) {
        std::this_thread::sleep_for(100ms);
        pids = daemon.HackPids();
    }
    ASSERT_EQ(1u, pids.size()) << daemon.Log();
    std::this_thread::sleep_until(activated + 8s);

    EXPECT_EQ(std::vector<int>{pids[0]}, daemon.HackPids()) << "no longer running after 8 s";
    EXPECT_EQ(1, daemon.HackStarts()) << daemon.Log();
    for (const std::string& name : TopLevelClasses(x)) EXPECT_EQ("XScreenSaver", name) << "a window of its own";

    std::string what;
    EXPECT_TRUE(hv::test::ShowsTheRoom(x, 0, 0, kWidth, kHeight, what)) << what;
    if (const char* keep = std::getenv("HV_SCREENSHOT_DIR")) server.Screenshot(std::string(keep) + "/xscreensaver.png");

    const std::vector<std::int16_t> heard = hv::test::ReadDiskAudioLeft(audioFile);
    EXPECT_GT(heard.size(), 4 * hv::test::kDiskAudioRate) << "the music output is not running";
    EXPECT_GT(hv::test::Rms(heard.data(), heard.size()), 200.0) << "silent";

    ASSERT_TRUE(daemon.Command("-deactivate"));
    const auto deactivated = std::chrono::steady_clock::now();
    while (!daemon.HackPids().empty() && std::chrono::steady_clock::now() - deactivated < 3s)
        std::this_thread::sleep_for(10ms);
    const auto took = std::chrono::steady_clock::now() - deactivated;
    EXPECT_TRUE(daemon.HackPids().empty());
    EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    const long long stopped = FileBytes(audioFile);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(stopped, FileBytes(audioFile)) << "the music goes on";
    XCloseDisplay(x);
}

} // namespace
