// Every mode of the real program started without a session bus on a virtual display leaves no process behind (HV_NEEDS_DISPLAY).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/display_test.h"

namespace {

// The processes, other than this test, whose environment holds the marker: the program's
// children inherit it, and so do a bus launcher and the daemon it forks.
std::vector<int> ProcessesMarked(const std::string& marker)
{
    std::vector<int> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        const std::string environment = ReadFile("/proc/" + std::string(entry->d_name) + "/environ");
        if (environment.find(marker + '\0') != std::string::npos) found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

std::string Command(int pid)
{
    std::string line = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : line)
        if (c == '\0') c = ' ';
    return line;
}

struct ModeCase {
    const char* name;
    std::vector<std::string> args; // "WINDOW" stands for the host window's id, decimal
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class WithoutASessionBus : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override
    {
        // No bus address, and a runtime folder without a bus in it: as under a bare X session,
        // or under a host that clears the environment.
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        ::chmod(runtime_.path().c_str(), 0700);
    }
    void TearDown() override
    {
        for (int pid : ProcessesMarked(marker_)) ::kill(pid, SIGKILL);
    }

    TempDir config_, runtime_;
    const std::string marker_ = "HV_BUS_TEST=" + std::to_string(::getpid()) + "-" + std::to_string(std::rand());
};

TEST_P(WithoutASessionBus, TheModeStartsNoBusAndLeavesNoProcess)
{
    VirtualDisplay server(1280, 720);
    ASSERT_TRUE(server.ok());
    Display* x = XOpenDisplay(server.name().c_str());
    ASSERT_NE(nullptr, x);
    const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(x, host);
    XSync(x, False);

    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a == "WINDOW") a = std::to_string(host);
    const std::string value = marker_.substr(marker_.find('=') + 1);
    Program program(args, {{"DISPLAY", server.name()},
                           {"XDG_CONFIG_HOME", config_.path()},
                           {"HOME", config_.path()},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"XSCREENSAVER_WINDOW", std::to_string(host)},
                           {"HV_BUS_TEST", value}});
    // Long enough for every library to have started (and, before, for a bus to have been launched).
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(program.running()) << "the mode ended by itself";
    program.Signal(SIGTERM);
    int code = -1;
    ASSERT_TRUE(program.Wait(20s, code)) << "no end after SIGTERM";
    EXPECT_EQ(0, code);

    // A daemon that was started goes on after the program: give a forked one a moment to show.
    std::this_thread::sleep_for(500ms);
    for (int pid : ProcessesMarked(marker_)) ADD_FAILURE() << "left behind: " << pid << " " << Command(pid);
    XCloseDisplay(x);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, WithoutASessionBus,
                         ::testing::Values(ModeCase{"Scene", {"/s"}}, ModeCase{"Dialog", {"/c"}},
                                           ModeCase{"Preview", {"/p", "WINDOW"}},
                                           ModeCase{"HackInTheHostsWindow", {"--root"}},
                                           ModeCase{"HackInAPane", {"--window-id", "WINDOW"}},
                                           ModeCase{"HackInItsOwnWindow", {"--window"}}),
                         [](const ::testing::TestParamInfo<ModeCase>& c) { return std::string(c.param.name); });

} // namespace
