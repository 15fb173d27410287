// The idle watcher on each desktop's own idle signal: headless sway, KWin and Mutter, and Xvfb (HV_NEEDS_DISPLAY).
//
// One test per desktop goes through the whole life of a watcher with a period
// of 0.1 minutes (6 s): the scene starts once the user has been away that
// long, a key ends it, an application holding idle back keeps the next one
// from starting, the next idle period after it starts the scene again, and
// SIGTERM ends the watcher and its scene with code 0, leaving no process.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "helpers/display_test.h"
#include "helpers/wayland_session.h"

namespace {

using hv::test::Compositor;
using hv::test::WaylandSession;
using Clock = std::chrono::steady_clock;

// Longer than the 6 s period, so that a scene held back would have started.
constexpr auto kHeldBack = 9s;

// What differs from one desktop to the next.
struct Desktop {
    // Runs a program inside the session, its environment included (ending in
    // an env that takes more NAME=value words).
    std::vector<std::string> launcher;
    std::map<std::string, std::string> env;     // for a program run without a launcher (Xvfb)
    std::function<int(const std::string&)> run; // a shell command in the session
    // The user types a key; empty where no key from outside reaches a window
    // (KWin's virtual backend): the scene is then ended as a key ends it, by
    // SIGTERM, and afterKey tells the compositor of the user's return.
    std::string key;
    std::string afterKey;
    // A program that holds idle back until SIGTERM, as the shell words that
    // run it (the program's own path follows them as their $0); none when empty.
    std::vector<std::string> inhibitor;
    std::string lock; // locks the session; "" where it has no lock screen here
    std::string log;  // where the watcher's standard error goes
};

// The watcher's children (its scene), from the kernel's list.
std::vector<int> ChildrenOf(int pid)
{
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<int> children;
    for (int child = 0; list >> child;) children.push_back(child);
    return children;
}

bool Alive(int pid)
{
    return ::kill(pid, 0) == 0;
}

template <typename Condition>
bool WaitUntil(std::chrono::milliseconds timeout, Condition condition)
{
    const auto end = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

long SecondsTenths(Clock::duration d)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100);
}

// The launcher with the watcher's standard error sent to the log (the shell
// executes the program, which keeps the shell's process).
std::vector<std::string> LoggingTo(std::vector<std::string> launcher, const std::string& log)
{
    launcher.insert(launcher.end(), {"sh", "-c", "exec \"$0\" \"$@\" 2>>'" + log + "'"});
    return launcher;
}

// Waits for the watcher's scene; its process id, or nothing when none came.
std::optional<int> SceneWithin(Program& watcher, std::chrono::milliseconds timeout)
{
    std::optional<int> scene;
    WaitUntil(timeout, [&] {
        const std::vector<int> children = ChildrenOf(watcher.pid());
        if (!children.empty()) scene = children.front();
        return scene.has_value() || !watcher.running();
    });
    return scene;
}

void WatchTheWholeSequence(const Desktop& d)
{
    const auto start = Clock::now();
    Program watcher({"--idle-watch", "0.1"}, d.env, -1, LoggingTo(d.launcher, d.log));

    // The first scene: after about 6 s without input, never before 5 s.
    const std::optional<int> first = SceneWithin(watcher, 25s);
    ASSERT_TRUE(first) << "no scene within 25 s; the watcher said:\n" << ReadFile(d.log);
    const auto firstAfter = Clock::now() - start;
    EXPECT_GE(firstAfter, 5s) << "the scene started before the period without input was over";
    ::testing::Test::RecordProperty("first_scene_after_tenths_of_a_second",
                                    static_cast<int>(SecondsTenths(firstAfter)));

    // A key ends it; the watcher goes on.
    std::this_thread::sleep_for(2s);
    if (d.key.empty()) {
        ::kill(*first, SIGTERM);
    } else {
        EXPECT_EQ(d.run(d.key), 0);
    }
    ASSERT_TRUE(WaitUntil(10s, [&] { return !Alive(*first); })) << "the scene did not end on a key";
    if (!d.afterKey.empty()) {
        EXPECT_EQ(d.run(d.afterKey), 0);
    }
    ASSERT_TRUE(watcher.running()) << ReadFile(d.log);

    // An application holding idle back: no scene for longer than the period.
    if (!d.inhibitor.empty()) {
        std::vector<std::string> words = d.launcher;
        words.insert(words.end(), d.inhibitor.begin(), d.inhibitor.end());
        Program inhibitor({}, d.env, -1, words);
        std::this_thread::sleep_for(kHeldBack);
        EXPECT_TRUE(inhibitor.running()) << "the inhibitor ended by itself";
        EXPECT_TRUE(ChildrenOf(watcher.pid()).empty()) << "a scene started while an application held idle back";
        inhibitor.Signal(SIGTERM);
        int code = -1;
        EXPECT_TRUE(inhibitor.Wait(5s, code));
    }

    // The next idle period starts the scene again.
    const auto again = Clock::now();
    const std::optional<int> second = SceneWithin(watcher, 25s);
    ASSERT_TRUE(second) << "no second scene; the watcher said:\n" << ReadFile(d.log);
    EXPECT_GE(Clock::now() - again, 4s) << "the second scene did not wait for a period without input";

    // The session locked while the scene runs ends it (where it has a lock screen).
    int running = *second;
    if (!d.lock.empty()) {
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(d.run(d.lock), 0);
        EXPECT_TRUE(WaitUntil(5s, [&] { return !Alive(*second); })) << "the scene ran on behind the lock screen";
        running = -1;
    }

    // SIGTERM ends the watcher and its scene with code 0, leaving no process.
    std::this_thread::sleep_for(1s);
    watcher.Signal(SIGTERM);
    int code = -1;
    ASSERT_TRUE(watcher.Wait(5s, code)) << "the watcher did not end on SIGTERM";
    EXPECT_EQ(code, 0);
    if (running > 0) {
        EXPECT_FALSE(Alive(running)) << "the scene outlived its watcher";
    }
    const std::string said = ReadFile(d.log);
    EXPECT_EQ(said.find("the scene ended"), std::string::npos) << said;
    EXPECT_EQ(said.find("the scene was ended by signal"), std::string::npos) << said;
    EXPECT_EQ(said.find("killed"), std::string::npos) << said;
}

// A session of a compositor, or the reason it cannot run here.
std::string CannotRun(Compositor which, const WaylandSession* session)
{
    std::string why = WaylandSession::Unavailable(which);
    if (why.empty() && session && !session->ok()) why = session->failure();
    return why;
}

// What every Wayland desktop's programs get: the session's variables, no
// session of the machine's own, silence.
Desktop InSession(const WaylandSession& session)
{
    Desktop d;
    d.launcher = session.Launcher();
    d.launcher.insert(d.launcher.end(),
                      {"XDG_SESSION_ID=", "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + session.folder() + "/config"});
    d.run = [&session](const std::string& command) { return session.Run(command); };
    d.log = session.folder() + "/watcher.log";
    return d;
}

// The Wayland idle-inhibit protocol, through SDL's own inhibitor on a window
// that shows (SDL takes the freedesktop screen saver's Inhibit instead where
// the session bus has one: there is no bus for it here).
std::vector<std::string> WaylandInhibitor()
{
    return {"SDL_VIDEODRIVER=wayland", "DBUS_SESSION_BUS_ADDRESS=disabled:", "sh", "-c",
            "exec '" HV_IDLE_INHIBITOR "'"};
}

TEST(IdleWatch, HeadlessSwayThroughItsIdleProtocol)
{
    if (const std::string why = CannotRun(Compositor::Sway, nullptr); !why.empty()) GTEST_SKIP() << why;
    WaylandSession session(Compositor::Sway, {{1280, 720}});
    if (!session.ok()) GTEST_SKIP() << session.failure();
    Desktop d = InSession(session);
    // A virtual keyboard loses its first key unless it has been there for a while.
    d.key = "wtype -s 1500 -k space";
    d.inhibitor = WaylandInhibitor();
    WatchTheWholeSequence(d);
    EXPECT_NE(ReadFile(d.log).find("(org_kde_kwin_idle"), std::string::npos) << ReadFile(d.log);
}

TEST(IdleWatch, KWinVirtualThroughExtIdleNotify)
{
    if (const std::string why = CannotRun(Compositor::KWin, nullptr); !why.empty()) GTEST_SKIP() << why;
    WaylandSession session(Compositor::KWin, {{1280, 720}}, true, true);
    if (!session.ok()) GTEST_SKIP() << session.failure();
    Desktop d = InSession(session);
    // KWin's virtual backend takes no input from outside; it hears of the
    // user through its screen locker's SimulateUserActivity, which counts as
    // input on its seat.
    const std::string locker = "gdbus call --session --dest org.freedesktop.ScreenSaver --object-path /ScreenSaver "
                               "--method org.freedesktop.ScreenSaver.";
    d.afterKey = locker + "SimulateUserActivity >/dev/null";
    d.inhibitor = WaylandInhibitor();
    d.lock = locker + "Lock >/dev/null";
    WatchTheWholeSequence(d);
    EXPECT_NE(ReadFile(d.log).find("(ext_idle_notifier_v1"), std::string::npos) << ReadFile(d.log);
}

TEST(IdleWatch, HeadlessMutterThroughItsIdleMonitor)
{
    if (const std::string why = CannotRun(Compositor::Mutter, nullptr); !why.empty()) GTEST_SKIP() << why;
    WaylandSession session(Compositor::Mutter, {{1280, 720}});
    if (!session.ok()) GTEST_SKIP() << session.failure();
    Desktop d = InSession(session);
    // A key through Mutter's remote desktop, as the Wayland display tests give it.
    d.key = "/usr/bin/python3 " HV_SOURCE_DIR "/tools/mutter_input.py key";
    // Headless Mutter runs without GNOME's session manager, which holds the
    // applications' inhibitors: a stand-in for it with one inhibitor.
    d.inhibitor = {"sh", "-c", "exec '" HV_SESSION_INHIBITOR "'"};
    // And without GNOME Shell, whose shield comes down over the screen when
    // GNOME blanks it: a stand-in for that too (it goes with the session's bus).
    d.lock = "'" HV_GNOME_SHIELD "' >/dev/null & sleep 1";
    WatchTheWholeSequence(d);
    EXPECT_NE(ReadFile(d.log).find("(org.gnome.Mutter.IdleMonitor"), std::string::npos) << ReadFile(d.log);
}

TEST(IdleWatch, XvfbThroughTheScreenSaverExtension)
{
    VirtualDisplay display(1280, 720);
    ASSERT_TRUE(display.ok());
    TempDir home;
    // The system bus with logind on it, stand-ins of the test's own (a
    // locker on a plain X11 desktop, light-locker say, sets LockedHint).
    const std::string systemBus = "unix:path=" + home.path() + "/system_bus";
    Program bus({}, {}, -1, {"sh", "-c", "exec dbus-daemon --session --nofork --address=" + systemBus});
    ASSERT_TRUE(WaitUntil(10s, [&] { return FileExists(home.path() + "/system_bus"); }));
    Program logind({}, {{"DBUS_SESSION_BUS_ADDRESS", systemBus}}, -1,
                   {"sh", "-c", "exec '" HV_LOGIND_LOCK "' >'" + home.path() + "/logind.log'"});
    ASSERT_TRUE(
        WaitUntil(10s, [&] { return ReadFile(home.path() + "/logind.log").find("ready") != std::string::npos; }));
    Desktop d;
    d.env = {{"DISPLAY", display.name()},      {"WAYLAND_DISPLAY", ""},
             {"DBUS_SESSION_BUS_ADDRESS", ""}, {"DBUS_SYSTEM_BUS_ADDRESS", systemBus},
             {"XDG_SESSION_ID", ""},           {"SDL_AUDIODRIVER", "dummy"},
             {"XDG_CONFIG_HOME", home.path()}};
    d.run = [&display](const std::string& command) { return display.Run(command); };
    d.key = "xdotool key space";
    // On X11 an application holds idle back by resetting the server's screen
    // saver now and then (xdg-screensaver reset, video players).
    d.inhibitor = {"sh", "-c",
                   "trap 'exit 0' TERM; while :; do DISPLAY=" + display.name() + " xset s reset; sleep 1; done"};
    d.lock = "kill -USR1 " + std::to_string(logind.pid());
    d.log = home.path() + "/watcher.log";
    WatchTheWholeSequence(d);
    EXPECT_NE(ReadFile(d.log).find("(MIT-SCREEN-SAVER, watching org.freedesktop.login1"), std::string::npos)
        << ReadFile(d.log);
}

// The two ways a watcher ends at once, each with one line and code 0: no idle
// signal on the desktop, and a watcher already there for the session.
TEST(IdleWatch, EndsAtOnceWithOneLineWithoutASignalOrBesideAnotherWatcher)
{
    TempDir home;
    const std::string log = home.path() + "/watcher.log";
    const std::map<std::string, std::string> none = {
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_SESSION_ID", ""}};
    Program alone({"--idle-watch", "0.1"}, none, -1, LoggingTo({}, log));
    int code = -1;
    ASSERT_TRUE(alone.Wait(10s, code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(log),
              "hollyvane-christmas: idle watcher: this desktop offers no idle signal (ext_idle_notifier_v1, "
              "org_kde_kwin_idle, org.gnome.Mutter.IdleMonitor or MIT-SCREEN-SAVER): nothing to watch\n");

    VirtualDisplay display(640, 480);
    ASSERT_TRUE(display.ok());
    std::map<std::string, std::string> x11 = none;
    x11["DISPLAY"] = display.name();
    Program first({"--idle-watch", "5"}, x11, -1, LoggingTo({}, home.path() + "/first.log"));
    ASSERT_TRUE(WaitUntil(10s, [&] { return ReadFile(home.path() + "/first.log").find("(MIT") != std::string::npos; }));
    Program second({"--idle-watch", "5"}, x11, -1, LoggingTo({}, home.path() + "/second.log"));
    ASSERT_TRUE(second.Wait(10s, code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(home.path() + "/second.log"),
              "hollyvane-christmas: idle watcher: one already runs for this session\n");
    EXPECT_TRUE(first.running());
}

// The desktop's sources live in the watcher's module: a program that finds
// it neither beside itself nor where it is installed (a copy of the program
// alone in a folder) says so in one line and ends with code 0.
TEST(IdleWatch, WithoutItsDesktopModuleEndsAtOnceWithOneLine)
{
    TempDir folder;
    const std::string log = folder.path() + "/watcher.log";
    const std::string copy = folder.path() + "/hollyvane-christmas";
    ASSERT_EQ(std::system(("cp '" + std::string(HV_BINARY) + "' '" + copy + "'").c_str()), 0);
    Program alone({"--idle-watch", "0.1"},
                  {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", folder.path()}}, -1,
                  {"sh", "-c", "exec '" + copy + "' \"$@\" 2>>'" + log + "'"});
    int code = -1;
    ASSERT_TRUE(alone.Wait(10s, code));
    EXPECT_EQ(code, 0);
    const std::string said = ReadFile(log);
    EXPECT_EQ(said.rfind("hollyvane-christmas: idle watcher: the desktop's idle signals cannot be followed: ", 0), 0u)
        << said;
    EXPECT_NE(said.find("hollyvane-christmas-idle.so"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

} // namespace
