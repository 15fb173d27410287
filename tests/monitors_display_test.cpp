// The full-screen scene on a server with two monitors (HV_NEEDS_DISPLAY): the scene on the first, the second covered black, input there ending it.
#include <gtest/gtest.h>

#include "helpers/display_test.h"
#include "helpers/dummy_xorg.h"
// After GoogleTest, whose names Xlib's macros (None, Bool, Status) would rename.
#include "helpers/x11_windows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The first monitor at the corner, the second to its right, as a desktop
// with two monitors of different sizes has them.
constexpr int kFirstW = 1920, kFirstH = 1080;
constexpr int kSecondX = 1920, kSecondW = 1280, kSecondH = 1024;
constexpr int kRootW = kFirstW + kSecondW, kRootH = kFirstH;

// An Xorg server with the dummy driver (Xvfb shows one monitor whatever its
// options; the dummy driver's outputs are listed one by one by RandR, and so
// by SDL), its first two outputs laid side by side.
class TwoMonitorServer : public hv::test::DummyXorg {
public:
    explicit TwoMonitorServer(const std::string& folder) : DummyXorg(folder, 3200, 1200)
    {
        if (!DummyXorg::ok()) return;
        // The second output has no mode of its own to start with.
        monitors_ = Run("xrandr --newmode 1280x1024_60 109.00 1280 1368 1496 1712 1024 1027 1034 1063 -hsync +vsync"
                        " && xrandr --addmode DUMMY1 1280x1024_60"
                        " && xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --primary"
                        " --output DUMMY1 --mode 1280x1024_60 --right-of DUMMY0") == 0 &&
                    Run("xrandr --listmonitors | grep -q '^Monitors: 2'") == 0;
    }

    bool ok() const { return DummyXorg::ok() && monitors_; }

private:
    bool monitors_ = false;
};

// A screenshot of the whole root window, 8-bit red, green, blue.
struct Shot {
    std::string rgb;

    bool ok() const { return rgb.size() == static_cast<std::size_t>(kRootW) * kRootH * 3; }
    int Brightness(int x, int y) const
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(rgb.data()) + (static_cast<std::size_t>(y) * kRootW + x) * 3;
        return p[0] + p[1] + p[2];
    }
    // Pixels of the box that are not black.
    long Lit(int x0, int y0, int x1, int y1) const
    {
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Brightness(x, y) > 0;
        return n;
    }
};

class TwoMonitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hv::test::XorgDummyInstalled()) {
            GTEST_SKIP() << "Xorg with the dummy driver is not installed (Debian: xserver-xorg-core "
                            "xserver-xorg-video-dummy); Xvfb cannot show two monitors";
        }
        if (::geteuid() != 0) GTEST_SKIP() << "Xorg with the dummy driver is started as root, and this is not root";
        server_ = std::make_unique<TwoMonitorServer>(folder_.path());
        ASSERT_TRUE(server_->ok()) << "Xorg with two dummy monitors did not start; its log: " << server_->log();
        const std::string settings = folder_.path() + "/Hollyvane Christmas 2019";
        ::mkdir(settings.c_str(), 0755);
        WriteFile(settings + "/Settings.pref", SettingsBytes("[Music]\nA = 0\nV = 50"));
        // A desktop that is not black, so that a black monitor is one covered.
        server_->Run("xsetroot -solid '#3060a0'");
    }

    std::map<std::string, std::string> Env() const
    {
        return {{"DISPLAY", server_->name()}, {"XDG_CONFIG_HOME", folder_.path()}, {"SDL_AUDIODRIVER", "dummy"}};
    }

    Shot Screenshot()
    {
        const std::string png = folder_.path() + "/shot.png", raw = folder_.path() + "/shot.rgb";
        Shot shot;
        if (server_->Run("import -window root '" + png + "' 2>/dev/null") != 0) return shot;
        if (std::system(("convert '" + png + "' -depth 8 rgb:'" + raw + "'").c_str()) != 0) return shot;
        shot.rgb = ReadFile(raw);
        return shot;
    }

    // The room shows on the first monitor: its wall lit in the middle of the band.
    bool WaitForScene(Program& program)
    {
        for (int i = 0; i < 150 && program.running(); ++i) {
            const Shot shot = Screenshot();
            if (shot.ok() && shot.Brightness(kFirstW / 2, kFirstH / 2) > 60) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The window of the program's that lies at (x, 0): the scene's on the
    // first monitor, the cover on the second.
    std::string WindowAt(int pid, int x) const
    {
        std::istringstream ids(server_->Output("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
        std::string id;
        while (ids >> id) {
            const std::string geometry = server_->Output("xdotool getwindowgeometry " + id);
            if (geometry.find("Position: " + std::to_string(x) + ",0") != std::string::npos) return id;
        }
        return "";
    }
    std::string CoverWindow(int pid) const { return WindowAt(pid, kSecondX); }

    TempDir folder_;
    std::unique_ptr<TwoMonitorServer> server_;
};

// The scene on the first monitor as on a single one, the second black; a key
// typed into the second (the keyboard's focus moved there, as a click would
// where the pointer is free to go) ends the scene with code 0.
TEST_F(TwoMonitors, SceneOnTheFirstSecondCoveredBlackInputThereEnds)
{
    const Shot desktop = Screenshot();
    ASSERT_TRUE(desktop.ok());
    ASSERT_GT(desktop.Lit(kSecondX, 0, kRootW, kSecondH), 0L) << "the desktop is not black to start with";

    Program program({"/s"}, Env());
    ASSERT_TRUE(WaitForScene(program)) << "no room on the first monitor";
    std::this_thread::sleep_for(300ms);
    const Shot shot = Screenshot();
    ASSERT_TRUE(shot.ok());
    EXPECT_GT(shot.Lit(0, 0, kFirstW, kFirstH), long{kFirstW} * kFirstH / 3) << "the room on the first monitor";
    EXPECT_EQ(shot.Lit(kSecondX, 0, kRootW, kSecondH), 0L) << "the second monitor is not all black";

    const std::string cover = CoverWindow(program.pid());
    ASSERT_FALSE(cover.empty()) << "no window of the program's on the second monitor";
    server_->Run("xdotool windowfocus --sync " + cover + " key a");
    int exitCode = -1;
    ASSERT_TRUE(program.Wait(3s, exitCode)) << "the scene did not end on a key typed into the second monitor";
    EXPECT_EQ(exitCode, 0);
}

// A window manager's close request ends the scene with code 0, whether it
// goes to the scene's window or to the second monitor's cover.
TEST_F(TwoMonitors, ACloseRequestToEitherWindowEnds)
{
    Display* x = XOpenDisplay(server_->name().c_str());
    ASSERT_NE(x, nullptr);
    for (const int at : {0, kSecondX}) {
        SCOPED_TRACE(at == 0 ? "the scene's window" : "the cover");
        Program program({"/s"}, Env());
        ASSERT_TRUE(WaitForScene(program)) << "no room on the first monitor";
        const std::string window = WindowAt(program.pid(), at);
        ASSERT_FALSE(window.empty()) << "no window of the program's at " << at << ",0";
        ASSERT_TRUE(hv::test::SendCloseRequest(x, static_cast<Window>(std::stoul(window))));
        int exitCode = -1;
        ASSERT_TRUE(program.Wait(3s, exitCode)) << "the close request did not end the scene";
        EXPECT_EQ(exitCode, 0);
    }
    XCloseDisplay(x);
}

} // namespace
