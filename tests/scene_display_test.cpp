// The full-screen scene of the real program under a virtual display (HV_NEEDS_DISPLAY): picture, input that ends it, midnight.
#include <gtest/gtest.h>

#include "helpers/display_test.h"
// After GoogleTest, whose names Xlib's macros (None, Bool, Status) would rename.
#include "helpers/x11_windows.h"

#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A screenshot's pixels, 8-bit red, green, blue.
struct Shot {
    int width = 0, height = 0;
    std::string rgb;

    bool ok() const { return width > 0 && rgb.size() == static_cast<std::size_t>(width) * height * 3; }
    const std::uint8_t* At(int x, int y) const
    {
        return reinterpret_cast<const std::uint8_t*>(rgb.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
    }
    int Brightness(int x, int y) const
    {
        const std::uint8_t* p = At(x, y);
        return p[0] + p[1] + p[2];
    }
};

// A rectangle in the room art's own pixels (2048 x 1024), turned into
// screen pixels for a display w x h.
struct ArtBox {
    int x0, y0, x1, y1;
};

struct ScreenBox {
    int x0, y0, x1, y1;
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Where things lie in the room art.
constexpr ArtBox kTree{0, 380, 560, 1024};
constexpr ArtBox kPanes{960, 220, 1880, 900};
constexpr ArtBox kCalendarPage{660, 485, 811, 624};
constexpr ArtBox kWeekdayLine{665, 494, 805, 512};
constexpr ArtBox kDayLine{665, 575, 805, 618};

class SceneOnDisplay : public ::testing::Test {
protected:
    SceneOnDisplay(int w, int h, const std::vector<std::string>& serverArgs = {})
        : display_(w, h, 96, serverArgs), w_(w), h_(h)
    {
        const std::string folder = config_.path() + "/Hollyvane Christmas 2019";
        ::mkdir(folder.c_str(), 0755);
        // Music off, so that nothing plays and start-up stays short.
        WriteFile(folder + "/Settings.pref", SettingsBytes("[Music]\nA = 0\nV = 50"));
    }

    void SetUp() override { ASSERT_TRUE(display_.ok()); }

    std::map<std::string, std::string> Env(std::map<std::string, std::string> extra = {}) const
    {
        extra["DISPLAY"] = display_.name();
        extra["XDG_CONFIG_HOME"] = config_.path();
        extra["SDL_AUDIODRIVER"] = "dummy";
        return extra;
    }

    Shot Screenshot(const std::string& name) const
    {
        const std::string png = config_.path() + "/" + name + ".png";
        const std::string raw = config_.path() + "/" + name + ".rgb";
        Shot shot;
        if (!display_.Screenshot(png)) return shot;
        const std::string command = "convert '" + png + "' -depth 8 rgb:'" + raw + "'";
        if (std::system(command.c_str()) != 0) return shot;
        shot.width = w_;
        shot.height = h_;
        shot.rgb = ReadFile(raw);
        return shot;
    }

    int BandTop() const { return (h_ - w_ / 2) / 2; }

    ScreenBox OnScreen(const ArtBox& b) const
    {
        const double s = w_ / 2048.0;
        return {static_cast<int>(b.x0 * s), static_cast<int>(b.y0 * s) + BandTop(), static_cast<int>(b.x1 * s),
                static_cast<int>(b.y1 * s) + BandTop()};
    }

    ScreenBox Clock() const
    {
        const double s = w_ / 2048.0;
        const int face = static_cast<int>(std::lround(280 * s));
        const int x = (w_ / 16) * 3, y = BandTop() + h_ / 16;
        return {x - 4, y - 4, x + face + 4, y + face + 4};
    }

    // Waits until the scene shows its room (the wall at the band's middle is lit).
    bool WaitForScene(Program& program, std::chrono::milliseconds timeout = 15s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (!program.running()) return false;
            Shot shot = Screenshot("wait");
            if (shot.ok() && shot.Brightness(w_ / 2, BandTop() + w_ / 4) > 60) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The visible window of the program's (the full-screen screen); 0 when there is none.
    Window ScreenWindow(const Program& program) const
    {
        const std::string list = config_.path() + "/windows.txt";
        display_.Run("xdotool search --onlyvisible --pid " + std::to_string(program.pid()) + " >'" + list +
                     "' 2>/dev/null");
        std::istringstream ids(ReadFile(list));
        unsigned long id = 0;
        return ids >> id ? static_cast<Window>(id) : 0;
    }

    static int CountIf(const Shot& shot, const ScreenBox& box, bool (*test)(const std::uint8_t*))
    {
        int n = 0;
        for (int y = std::max(0, box.y0); y < std::min(shot.height, box.y1); ++y) {
            for (int x = std::max(0, box.x0); x < std::min(shot.width, box.x1); ++x) n += test(shot.At(x, y));
        }
        return n;
    }

    static bool White(const std::uint8_t* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; }
    static bool Dark(const std::uint8_t* p) { return p[0] < 80 && p[1] < 80 && p[2] < 80; }
    static bool Light(const std::uint8_t* p) { return p[0] + p[1] + p[2] > 600; }

    // Checks the picture a user sees: the room across the whole width in a
    // band of half that height, centred; the calendar page with its lines;
    // the clock face.
    void ExpectRoom(const Shot& shot)
    {
        ASSERT_TRUE(shot.ok());
        const int top = BandTop(), bottom = BandTop() + w_ / 2;
        for (int x : {0, w_ / 4, w_ / 2, 3 * w_ / 4, w_ - 1}) {
            if (top > 0) {
                EXPECT_EQ(shot.Brightness(x, 0), 0) << "above the band at x " << x;
                EXPECT_EQ(shot.Brightness(x, top - 1), 0) << "just above the band at x " << x;
            }
            if (bottom < h_) {
                EXPECT_EQ(shot.Brightness(x, bottom), 0) << "just below the band at x " << x;
            }
            EXPECT_GT(shot.Brightness(x, top + 1), 0) << "band's first row at x " << x;
            EXPECT_GT(shot.Brightness(x, bottom - 1), 0) << "band's last row at x " << x;
        }
        const ScreenBox page = OnScreen(kCalendarPage);
        const int area = (page.x1 - page.x0) * (page.y1 - page.y0);
        EXPECT_GT(CountIf(shot, page, White), area / 3) << "calendar page";
        EXPECT_GT(CountIf(shot, OnScreen(kWeekdayLine), Dark), 20) << "weekday line";
        EXPECT_GT(CountIf(shot, OnScreen(kDayLine), Dark), 200) << "day of the month";
        const ScreenBox clock = Clock();
        const int cx = (clock.x0 + clock.x1) / 2, cy = (clock.y0 + clock.y1) / 2;
        EXPECT_TRUE(Dark(shot.At(cx, cy))) << "the hands' pivot";
        EXPECT_GT(CountIf(shot, clock, Light), (clock.x1 - clock.x0) * (clock.y1 - clock.y0) / 6) << "clock face";
    }

    // Between two pictures only the tree's lights, the clock's hands and the
    // snow behind the panes may change; the snow must move.
    // The scene comes up showing the room, changes only where it should,
    // and ends with exit code 0 on the given input.
    void ShowsTheRoomThenEndsOn(const std::map<std::string, std::string>& env, const std::string& input)
    {
        Program program({"/s"}, env);
        ASSERT_TRUE(WaitForScene(program));
        Shot first = Screenshot("first");
        ExpectRoom(first);
        std::this_thread::sleep_for(300ms);
        ExpectChangesOnlyWhereTheyBelong(first, Screenshot("second"));
        int exitCode = -1;
        display_.Run(input);
        ASSERT_TRUE(program.Wait(3s, exitCode));
        EXPECT_EQ(exitCode, 0);
    }

    void ExpectChangesOnlyWhereTheyBelong(const Shot& a, const Shot& b)
    {
        ASSERT_TRUE(a.ok() && b.ok());
        const ScreenBox tree = OnScreen(kTree), panes = OnScreen(kPanes), clock = Clock();
        int inPanes = 0, elsewhere = 0;
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                const std::uint8_t* p = a.At(x, y);
                const std::uint8_t* q = b.At(x, y);
                if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
                if (tree.Holds(x, y)) continue;
                if (panes.Holds(x, y)) {
                    ++inPanes;
                } else if (!clock.Holds(x, y)) {
                    ++elsewhere;
                }
            }
        }
        EXPECT_EQ(elsewhere, 0) << "changes outside the tree, the clock and the panes";
        EXPECT_GT(inPanes, 50) << "snow moving behind the panes";
    }

    VirtualDisplay display_;
    TempDir config_;
    int w_, h_;
};

class SceneAt1920 : public SceneOnDisplay {
protected:
    SceneAt1920() : SceneOnDisplay(1920, 1080) {}
};

class SceneAt1280 : public SceneOnDisplay {
protected:
    SceneAt1280() : SceneOnDisplay(1280, 720) {}
};

class SceneEnds : public SceneOnDisplay {
protected:
    SceneEnds() : SceneOnDisplay(1920, 1080) {}
};

// An X server without shared memory (one on another machine has none the
// program can use): the frames go through SDL's own window pixels instead.
class SceneWithoutSharedMemory : public SceneOnDisplay {
protected:
    SceneWithoutSharedMemory() : SceneOnDisplay(1280, 720, {"-extension", "MIT-SHM"}) {}
};

class SceneAtMidnight : public SceneOnDisplay {
protected:
    SceneAtMidnight() : SceneOnDisplay(1920, 1080) {}
};

TEST_F(SceneAt1920, ShowsTheRoomCalendarClockLightsAndSnow)
{
    Program program({"/s"}, Env());
    ASSERT_TRUE(WaitForScene(program));
    Shot first = Screenshot("first");
    ExpectRoom(first);
    // Half a second later the lights are in their other state. A picture
    // takes a while of its own, so pictures are taken at uneven intervals
    // until one of them catches the other state.
    std::this_thread::sleep_for(500ms);
    Shot second = Screenshot("second");
    ExpectChangesOnlyWhereTheyBelong(first, second);
    const ScreenBox tree = OnScreen(kTree);
    auto treeDiffers = [&](const Shot& a, const Shot& b) {
        for (int y = tree.y0; y < tree.y1; ++y) {
            for (int x = tree.x0; x < tree.x1; ++x) {
                if (std::memcmp(a.At(x, y), b.At(x, y), 3) != 0) return true;
            }
        }
        return false;
    };
    bool lightsChanged = treeDiffers(first, second);
    for (int i = 0; i < 8 && !lightsChanged; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 110 * i));
        lightsChanged = treeDiffers(first, Screenshot("later"));
    }
    EXPECT_TRUE(lightsChanged) << "the lights never changed";
    int exitCode = -1;
    display_.Run("xdotool key space");
    ASSERT_TRUE(program.Wait(3s, exitCode));
    EXPECT_EQ(exitCode, 0);
}

TEST_F(SceneAt1280, ShowsTheRoomOnASmallerDisplay)
{
    ShowsTheRoomThenEndsOn(Env(), "xdotool mousemove_relative 1 0");
}

// The system's own screen saver and the display's power saving count idle
// time from the last input; a program that kept resetting it (SDL does so
// every 30 s unless told otherwise) would keep the monitor on for as long
// as the scene runs.
TEST_F(SceneAt1280, LeavesTheIdleTimeOfTheDisplayRunning)
{
    Program program({"/s"}, Env());
    ASSERT_TRUE(WaitForScene(program));
    std::this_thread::sleep_for(33s);
    EXPECT_GE(display_.IdleMilliseconds(), 32000) << "the idle time was reset while the scene ran";
    program.Signal(SIGTERM);
    int exitCode = -1;
    ASSERT_TRUE(program.Wait(3s, exitCode));
    EXPECT_EQ(exitCode, 0);
}

TEST_F(SceneWithoutSharedMemory, ShowsTheRoomAndTheSnowMovingAndEndsOnAKey)
{
    ASSERT_NE(display_.Run("xdpyinfo -queryExtensions | grep -q MIT-SHM"), 0) << "the server has MIT-SHM all the same";
    ShowsTheRoomThenEndsOn(Env(), "xdotool key space");
}

TEST_F(SceneAt1920, RunsOnTheSoftwareRenderer)
{
    ShowsTheRoomThenEndsOn(Env({{"SDL_RENDER_DRIVER", "software"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}), "xdotool click 1");
}

TEST_F(SceneEnds, OnKeyMouseMovementAndLeftOrRightButton)
{
    // "mousemove" puts the pointer at a place, as remote desktops and
    // virtual machines' tablets do: an absolute move.
    const char* inputs[] = {
        "key a",   "key shift", "mousemove_relative 1 0", "mousemove_relative -- 0 -1", "mousemove 100 100",
        "click 1", "click 3"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        // Away from the edges, where a one-unit move could not go.
        display_.Run("xdotool mousemove 960 540");
        Program program({"/s"}, Env());
        ASSERT_TRUE(WaitForScene(program));
        const auto sent = std::chrono::steady_clock::now();
        display_.Run(std::string("xdotool ") + input);
        int exitCode = -1;
        ASSERT_TRUE(program.Wait(3s, exitCode));
        EXPECT_EQ(exitCode, 0);
        // A frame or two, plus the time the virtual display and a busy machine take.
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 1500ms);
    }
}

// How hosts and terminals stop a program: the scene ends within a frame or
// two, and the program in order with exit code 0. Any signal that would end
// a process counts (xsecurelock's reset of its saver is SIGUSR1), and none
// ends it by the signal.
TEST_F(SceneEnds, OnATerminationRequest)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 3}) {
        SCOPED_TRACE(sig);
        Program program({"/s"}, Env());
        ASSERT_TRUE(WaitForScene(program));
        program.Signal(sig);
        int exitCode = -1;
        ASSERT_TRUE(program.Wait(3s, exitCode));
        EXPECT_EQ(exitCode, 0);
    }
}

TEST_F(SceneEnds, KeepsRunningWithoutInputAndThroughMiddleButtonAndWheel)
{
    Program program({"/s"}, Env());
    ASSERT_TRUE(WaitForScene(program));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(program.running()) << "ended without input";
    for (const char* input : {"click 2", "click 4", "click 5"}) {
        display_.Run(std::string("xdotool ") + input);
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(program.running()) << input;
    }
    display_.Run("xdotool key Escape");
    int exitCode = -1;
    ASSERT_TRUE(program.Wait(3s, exitCode));
    EXPECT_EQ(exitCode, 0);
}

// The calendar page as it is painted (the page lies outside the lights,
// the clock and the panes, so it is the same in every frame).
std::string PageOf(const Shot& shot, const ScreenBox& page)
{
    std::string out;
    for (int y = page.y0; y < page.y1; ++y)
        out.append(reinterpret_cast<const char*>(shot.At(page.x0, y)), (page.x1 - page.x0) * 3);
    return out;
}

TEST_F(SceneAtMidnight, CalendarTurnsToTheNewDateAfterMidnight)
{
    struct Case {
        const char* name;
        const char* zone;
        const char* newDay; // a start on the new day, whose set-up paints it
        const char* before; // a start before midnight, well ahead of it for a slow start-up
    };
    const Case cases[] = {
        {"New Year", "UTC", "@2027-01-01 00:00:05", "@2026-12-31 23:59:40"},
        // Daylight saving starts at midnight there: 23:59:59 is followed by 01:00,
        // and no minute of the new day reads 00:00.
        {"Beirut's daylight saving", "Asia/Beirut", "@2027-03-28 01:00:05", "@2027-03-27 23:59:40"},
    };
    const ScreenBox page = OnScreen(kCalendarPage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> fake = {
            {"LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"},
            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
            {"TZ", c.zone}};

        std::string newDay;
        {
            auto env = Env(fake);
            env["FAKETIME"] = c.newDay;
            Program program({"/s"}, env);
            ASSERT_TRUE(WaitForScene(program));
            newDay = PageOf(Screenshot("new-day"), page);
            display_.Run("xdotool key a");
            int exitCode = -1;
            ASSERT_TRUE(program.Wait(3s, exitCode));
        }

        auto env = Env(fake);
        env["FAKETIME"] = c.before;
        Program program({"/s"}, env);
        ASSERT_TRUE(WaitForScene(program));
        const std::string oldDay = PageOf(Screenshot("old-day"), page);
        EXPECT_TRUE(oldDay != newDay) << "the day before and the new day look the same";
        // Past midnight: the page shows the new date and nothing of the old.
        std::string afterMidnight;
        const auto end = std::chrono::steady_clock::now() + 40s;
        while (std::chrono::steady_clock::now() < end) {
            afterMidnight = PageOf(Screenshot("after"), page);
            if (afterMidnight == newDay) break;
            std::this_thread::sleep_for(300ms);
        }
        EXPECT_TRUE(afterMidnight == newDay) << "the calendar did not turn to the new day";
        ASSERT_TRUE(program.running());
        display_.Run("xdotool key a");
        int exitCode = -1;
        ASSERT_TRUE(program.Wait(3s, exitCode));
        EXPECT_EQ(exitCode, 0);
    }
}

// A window manager's close request to the screen's window ends the scene
// with exit code 0, as a touch does.
TEST_F(SceneEnds, OnAWindowManagersCloseRequest)
{
    Display* x = XOpenDisplay(display_.name().c_str());
    ASSERT_NE(x, nullptr);
    Program program({"/s"}, Env());
    ASSERT_TRUE(WaitForScene(program));
    const Window screen = ScreenWindow(program);
    ASSERT_NE(screen, 0u) << "no window of the program's";
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(program.running()) << "ended before the request";
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(hv::test::SendCloseRequest(x, screen));
    int exitCode = -1;
    ASSERT_TRUE(program.Wait(3s, exitCode)) << "the close request did not end the scene";
    EXPECT_EQ(exitCode, 0);
    std::cout << "ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count()
              << " ms after the close request\n";
    XCloseDisplay(x);
}

// One full-screen scene per user and display: a second /s ends at once with
// exit code 0 and leaves the first on view with the only stream of music;
// a host's instance beside the scene runs on, and keeps to the one stream.
// So it is when the scene's lock file cannot be used (the user's own doing).
TEST_F(SceneEnds, ASecondSceneOnTheDisplayEndsAtOnceAndTheFirstPlaysOn)
{
    enum class LockFile { AsMade, Directory, Link };
    struct Row {
        const char* name;
        std::vector<std::string> secondArgs;
        bool secondEnds;
        LockFile lockFile = LockFile::AsMade;
    };
    const Row rows[] = {
        {"a second /s", {"/s"}, true},
        {"a host's instance on the root window", {"--root"}, false},
        {"a second /s, the lock file a directory", {"/s"}, true, LockFile::Directory},
        {"a second /s, the lock file a link", {"/s"}, true, LockFile::Link},
    };
    WriteFile(config_.path() + "/Hollyvane Christmas 2019/Settings.pref", SettingsBytes("[Music]\nA = 1\nV = 100"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir runtime;
        const std::string firstAudio = runtime.path() + "/first.raw", secondAudio = runtime.path() + "/second.raw";
        const auto env = [&](const std::string& audio) {
            return std::map<std::string, std::string>{{"DISPLAY", display_.name()},
                                                      {"XDG_CONFIG_HOME", config_.path()},
                                                      {"XDG_RUNTIME_DIR", runtime.path()},
                                                      {"SDL_AUDIODRIVER", "disk"},
                                                      {"SDL_DISKAUDIOFILE", audio}};
        };
        const std::string lockFile =
            runtime.path() + "/hollyvane-christmas-scene-_" + display_.name().substr(1) + ".lock";
        if (row.lockFile == LockFile::Directory) {
            ASSERT_EQ(::mkdir(lockFile.c_str(), 0700), 0);
        } else if (row.lockFile == LockFile::Link) {
            ASSERT_EQ(::symlink("elsewhere", lockFile.c_str()), 0);
        }
        Program first({"/s"}, env(firstAudio));
        ASSERT_TRUE(WaitForScene(first));
        const Shot before = Screenshot("before-second");

        const auto started = std::chrono::steady_clock::now();
        Program second(row.secondArgs, env(secondAudio));
        int exitCode = -1;
        if (row.secondEnds) {
            ASSERT_TRUE(second.Wait(10s, exitCode)) << "the second scene did not end";
            EXPECT_EQ(exitCode, 0);
            std::cout << row.name << " ended "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               started)
                             .count()
                      << " ms after its start\n";
        }
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(second.running(), !row.secondEnds);
        ASSERT_TRUE(first.running()) << "the first scene ended";
        // Still the first scene's room, wherever only the lights, the clock and the snow may change.
        ExpectChangesOnlyWhereTheyBelong(before, Screenshot("after-second"));
        const std::vector<std::int16_t> heard = hv::test::ReadDiskAudioLeft(firstAudio);
        EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](std::int16_t v) { return std::abs(v) >= 4; }))
            << "the first scene's music is not heard";
        EXPECT_FALSE(FileExists(secondAudio)) << "a second sound output";

        second.Signal(SIGTERM);
        second.Wait(3s, exitCode);
        display_.Run("xdotool key a");
        ASSERT_TRUE(first.Wait(3s, exitCode));
        EXPECT_EQ(exitCode, 0);
    }
}

} // namespace
