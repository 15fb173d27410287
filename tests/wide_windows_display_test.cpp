// The hack in host windows far wider than tall on a virtual display (HV_NEEDS_DISPLAY): memory held to what can show, a termination request honoured during set-up.
#include "helpers/display_test.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

// The peak resident set of a process in megabytes (VmHWM); -1 when gone.
long PeakMegabytes(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    }
    return -1;
}

struct WideWindow {
    const char* name;
    int w, h;
};

class WideWindows : public ::testing::TestWithParam<WideWindow> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display_.ok());
        x_ = XOpenDisplay(display_.name().c_str());
        ASSERT_NE(x_, nullptr);
        const WideWindow& size = GetParam();
        // A host's window may be larger than the screen: X allows up to 32767 a side.
        host_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, static_cast<unsigned>(size.w),
                                    static_cast<unsigned>(size.h), 0, 0, 0);
        XMapWindow(x_, host_);
        XSync(x_, False);
        const std::string folder = config_.path() + "/Hollyvane Christmas 2019";
        ::mkdir(folder.c_str(), 0755);
        WriteFile(folder + "/Settings.pref", SettingsBytes("[Music]\nA = 0\nV = 50"));
    }

    void TearDown() override
    {
        if (x_) XCloseDisplay(x_);
    }

    std::map<std::string, std::string> Env() const
    {
        char window[32];
        std::snprintf(window, sizeof window, "0x%lx", static_cast<unsigned long>(host_));
        return {{"DISPLAY", display_.name()},
                {"XDG_CONFIG_HOME", config_.path()},
                {"XSCREENSAVER_WINDOW", window},
                {"SDL_AUDIODRIVER", "dummy"}};
    }

    VirtualDisplay display_{1280, 720};
    TempDir config_;
    Display* x_ = nullptr;
    Window host_ = 0;
};

// What is made for the room is held to what can show in the window: the
// picture at the window's width would be many times taller than the window.
TEST_P(WideWindows, PeakMemoryStaysUnder200Megabytes)
{
    Program hack({"--root"}, Env());
    long peak = 0;
    for (int i = 0; i < 60 && peak < 200; ++i) {
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(hack.running()) << "the hack ended";
        peak = std::max(peak, PeakMegabytes(hack.pid()));
    }
    EXPECT_LT(peak, 200) << "megabytes at the peak";
    hack.Signal(SIGTERM);
    int exitCode = -1;
    ASSERT_TRUE(hack.Wait(5s, exitCode));
    EXPECT_EQ(exitCode, 0);
}

// A termination request half a second in, during set-up, ends the hack within a second.
TEST_P(WideWindows, TerminationDuringSetUpEndsWithinASecond)
{
    Program hack({"--root"}, Env());
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(hack.running()) << "the hack ended before the request";
    hack.Signal(SIGTERM);
    int exitCode = -1;
    ASSERT_TRUE(hack.Wait(1s, exitCode)) << "still running a second after the request";
    EXPECT_EQ(exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WideWindows,
                         ::testing::Values(WideWindow{"OneRowOf32767", 32767, 1},
                                           WideWindow{"TwelveThousandBy600", 12000, 600}),
                         [](const ::testing::TestParamInfo<WideWindow>& p) { return std::string(p.param.name); });

} // namespace
