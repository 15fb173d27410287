// The X server killed at random moments while each mode starts and runs: every run ends at once with exit code 0 (HV_NEEDS_DISPLAY).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "helpers/display_test.h"

namespace {

constexpr int kRuns = 30;

// A host window for the preview, kept by a process of its own: the test's
// own connection would die with the server.
class HostWindow {
public:
    explicit HostWindow(const std::string& display)
    {
        int ids[2];
        if (::pipe(ids) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ids[0]);
            Display* x = XOpenDisplay(display.c_str());
            unsigned long id = 0;
            if (x) {
                id = XCreateSimpleWindow(x, DefaultRootWindow(x), 100, 100, 400, 300, 0, 0, 0xFF00FF);
                XMapWindow(x, id);
                XSync(x, False);
            }
            const std::string text = std::to_string(id) + "\n";
            if (::write(ids[1], text.data(), text.size()) < 0) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ids[1]);
        char c = 0;
        while (::read(ids[0], &c, 1) == 1 && c != '\n') id_ += c;
        ::close(ids[0]);
    }
    ~HostWindow()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    const std::string& id() const { return id_; }

private:
    int pid_ = -1;
    std::string id_;
};

struct Mode {
    const char* name;
    const char* flag;
    bool hosted; // the preview or the hack runs inside a host window
};

class DisplayLost : public ::testing::TestWithParam<Mode> {};

TEST_P(DisplayLost, EveryRunEndsWithCodeZeroWithinASecond)
{
    const Mode& mode = GetParam();
    std::random_device seedSource;
    const unsigned seed = seedSource();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 999);
    int failures = 0;
    for (int run = 0; run < kRuns && failures < 3; ++run) {
        TempDir config;
        VirtualDisplay display(1024, 768);
        ASSERT_TRUE(display.ok());
        HostWindow host(mode.hosted ? display.name() : std::string());
        std::vector<std::string> args = {mode.flag};
        if (mode.hosted) {
            ASSERT_NE(host.id(), "0");
            args.push_back(host.id());
        }
        const int killAfter = moment(random);
        Program program(args, {{"DISPLAY", display.name()},
                               {"XDG_CONFIG_HOME", config.path()},
                               {"HOME", config.path()},
                               {"NO_AT_BRIDGE", "1"},
                               {"SDL_AUDIODRIVER", "dummy"}});
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfter));
        display.Kill();
        int exitCode = -1;
        const bool ended = program.Wait(1s, exitCode);
        if (!ended || exitCode != 0) {
            ++failures;
            ADD_FAILURE() << mode.name << ", run " << run << " (seed " << seed << "): display killed after "
                          << killAfter << " ms; "
                          << (ended ? "exit code " + std::to_string(exitCode) : "no normal end within 1 s");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DisplayLost,
                         ::testing::Values(Mode{"Scene", "/s", false}, Mode{"Dialog", "/c", false},
                                           Mode{"Preview", "/p", true}, Mode{"Hack", "--window-id", true}),
                         [](const ::testing::TestParamInfo<Mode>& p) { return std::string(p.param.name); });

} // namespace
