// The program under the real screen-saver hosts other than XScreenSaver's daemon: mate-screensaver, xsecurelock, xscreensaver-settings (HV_NEEDS_DISPLAY).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "helpers/display_test.h"
#include "helpers/hosts.h"
#include "helpers/scene_picture.h"
#include "helpers/xscreensaver.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

using hv::test::Shell;
using hv::test::ShellOutput;
using hv::test::SoundServer;
using hv::test::Spawned;
using hv::test::WaitFor;

constexpr int kWidth = 800, kHeight = 600;

// Why a test cannot run here: the first of the programs it needs that is not installed; "" when all are.
std::string Missing(const std::vector<std::string>& programs)
{
    for (const std::string& program : programs)
        if (Shell("command -v " + program + " >/dev/null 2>&1") != 0) return program + " is not installed";
    return "";
}

std::string RuntimeFolder()
{
    return "/run/user/" + std::to_string(::geteuid());
}

// The program's settings file in a home, with music on or off.
void WriteSettings(const std::string& home, bool music)
{
    const std::string folder = home + "/.config/Hollyvane Christmas 2019";
    ASSERT_EQ(Shell("mkdir -p '" + folder + "'"), 0);
    WriteFile(folder + "/Settings.pref",
              SettingsBytes(std::string("[Music]\r\nA = ") + (music ? "1" : "0") + "\r\nV = 50\r\n"));
}

// mate-screensaver only runs hacks from the system's hack folder: in a
// mount name space of the test's own, that folder holds a copy of the
// program, and the user's runtime folder /run/user/<uid> is one of ours
// where the session's sound server listens. The host, as in a MATE
// session, has XDG_RUNTIME_DIR; it clears the environment of its hacks.
class UnderMateScreensaver : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = Missing(
            {"mate-screensaver", "mate-screensaver-command", "dbus-run-session", "gsettings", "pulseaudio", "pactl"});
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_EQ(
            Shell("mkdir -p '" + hacks_.path() + "' && cp '" HV_BINARY "' '" + hacks_.path() + "/hollyvane-christmas'"),
            0);
        std::string why;
        if (!hv::test::PrivateMounts({{hacks_.path(), "/usr/libexec/xscreensaver"}}, why)) GTEST_SKIP() << why;
        const std::string themes = home_.path() + "/.local/share/applications/screensavers";
        ASSERT_EQ(Shell("mkdir -p '" + themes +
                        "' && sed 's|@HV_HACK_PATH@|/usr/libexec/xscreensaver/"
                        "hollyvane-christmas|' '" HV_SOURCE_DIR "/packaging/hollyvane-christmas.desktop.in' > '" +
                        themes + "/hollyvane-christmas.desktop'"),
                  0);
    }

    std::map<std::string, std::string> Session(const std::string& bus = "") const
    {
        std::map<std::string, std::string> env = {
            {"DISPLAY", display_.name()}, {"HOME", home_.path()}, {"XDG_RUNTIME_DIR", RuntimeFolder()}};
        if (!bus.empty()) env["DBUS_SESSION_BUS_ADDRESS"] = bus;
        return env;
    }

    TempDir hacks_;
    TempDir home_;
    VirtualDisplay display_{kWidth, kHeight};
};

TEST_F(UnderMateScreensaver, PlaysTheMusicOnlyWhenPlayMusicIsOn)
{
    ASSERT_TRUE(display_.ok());
    SoundServer sound(RuntimeFolder(), home_.path());
    ASSERT_TRUE(sound.ok()) << ReadFile(home_.path() + "/pulseaudio.log");
    Display* x = XOpenDisplay(display_.name().c_str());
    ASSERT_NE(x, nullptr);

    const std::string bus = home_.path() + "/bus";
    const std::string log = home_.path() + "/mate-screensaver.log";
    Spawned host({"dbus-run-session", "--", "sh", "-c",
                  "echo \"$DBUS_SESSION_BUS_ADDRESS\" > '" + bus +
                      "' && gsettings set org.mate.screensaver mode single && "
                      "gsettings set org.mate.screensaver themes \"['screensavers-hollyvane-christmas']\" && "
                      "gsettings set org.mate.screensaver lock-enabled false && "
                      "mate-screensaver --no-daemon & wait"},
                 Session(), log);
    std::string address;
    ASSERT_TRUE(WaitFor(10s, [&] {
        address = ReadFile(bus);
        if (!address.empty() && address.back() == '\n') address.pop_back();
        return !address.empty() && Shell("mate-screensaver-command --query >/dev/null 2>&1", Session(address)) == 0;
    })) << ReadFile(log);

    for (bool music : {true, false}) {
        SCOPED_TRACE(music ? "Play Music on" : "Play Music off");
        WriteSettings(home_.path(), music);
        ASSERT_EQ(Shell("mate-screensaver-command --activate", Session(address)), 0);
        std::string what;
        ASSERT_TRUE(WaitFor(15s, [&] { return hv::test::ShowsTheRoom(x, 0, 0, kWidth, kHeight, what); }))
            << what << "\n"
            << ReadFile(log);
        // The stream starts with the first track, soon after the room shows.
        const bool plays = WaitFor(music ? 8s : 3s, [&] {
            return sound.SinkInputs().find("application.process.binary = \"hollyvane-christmas\"") != std::string::npos;
        });
        EXPECT_EQ(plays, music) << sound.SinkInputs();
        if (const char* keep = std::getenv("HV_SCREENSHOT_DIR"))
            display_.Screenshot(std::string(keep) + "/mate-screensaver.png");
        ASSERT_EQ(Shell("mate-screensaver-command --deactivate", Session(address)), 0);
        EXPECT_TRUE(WaitFor(5s, [&] { return sound.SinkInputs().find("Sink Input #") == std::string::npos; }))
            << "the music goes on after the host ended the hack";
    }
    Shell("mate-screensaver-command --exit >/dev/null 2>&1", Session(address));
    EXPECT_TRUE(host.Wait(5s));
    XCloseDisplay(x);
}

} // namespace

namespace {

// xsecurelock asked to reset its saver when the password prompt closes:
// it sends the saver's process group SIGUSR1 and starts the saver again
// once it has ended. The saver ends in order, and the scene runs again.
TEST(UnderXsecurelock, EndsInOrderOnTheResetAndTheSceneRunsAgain)
{
    const std::string missing = Missing({"xsecurelock", "xdotool"});
    if (!missing.empty()) GTEST_SKIP() << missing;
    VirtualDisplay display(kWidth, kHeight);
    ASSERT_TRUE(display.ok());
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    TempDir work;
    const std::string log = work.path() + "/xsecurelock.log";
    Spawned locker({"xsecurelock"},
                   {{"DISPLAY", display.name()},
                    {"XSECURELOCK_SAVER", HV_BINARY},
                    {"XSECURELOCK_NO_COMPOSITE", "1"},
                    {"XSECURELOCK_SAVER_RESET_ON_AUTH_CLOSE", "1"},
                    {"XSECURELOCK_AUTH_TIMEOUT", "2"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"HOME", work.path()},
                    {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}},
                   log);
    std::string what;
    std::vector<int> first;
    ASSERT_TRUE(WaitFor(15s,
                        [&] {
                            first = hv::test::ProgramsUnder(locker.pid());
                            return first.size() == 1 && hv::test::ShowsTheRoom(x, 0, 0, kWidth, kHeight, what);
                        }))
        << what << "\n"
        << ReadFile(log);

    // A key opens the prompt; with nothing typed it closes after two seconds.
    display.Run("xdotool key a");
    ASSERT_TRUE(WaitFor(15s, [&] { return ReadFile(log).find("AUTH_TIMEOUT") != std::string::npos; })) << ReadFile(log);
    EXPECT_TRUE(WaitFor(5s, [&] { return !hv::test::Alive(first[0]); })) << "the saver was not reset";
    std::vector<int> again;
    EXPECT_TRUE(WaitFor(15s,
                        [&] {
                            again = hv::test::ProgramsUnder(locker.pid());
                            return again.size() == 1 && again[0] != first[0] &&
                                   hv::test::ShowsTheRoom(x, 0, 0, kWidth, kHeight, what);
                        }))
        << what << "\n"
        << ReadFile(log);
    // Neither "saver child killed by signal 10" nor "saver child failed with status N".
    EXPECT_EQ(ReadFile(log).find("saver child"), std::string::npos) << ReadFile(log);

    ::kill(locker.pid(), SIGTERM);
    EXPECT_TRUE(locker.Wait(5s));
    for (int pid : again) EXPECT_TRUE(WaitFor(3s, [&] { return !hv::test::Alive(pid); })) << "saver left running";
    XCloseDisplay(x);
}

} // namespace

namespace {

// The unprivileged account of the XScreenSaver tests (xscreensaver-settings
// refuses to run as root); made when missing. -1 when there is none.
int SaverUser()
{
    if (::geteuid() != 0) return static_cast<int>(::geteuid());
    if (!::getpwnam(hv::test::kSaverUser))
        Shell(std::string("useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin ") +
              hv::test::kSaverUser + " >/dev/null 2>&1");
    const struct passwd* account = ::getpwnam(hv::test::kSaverUser);
    return account && account->pw_uid == account->pw_gid ? static_cast<int>(account->pw_uid) : -1;
}

// The window id after --window-id on a process's command line; 0 when none.
unsigned long PaneOf(int pid)
{
    std::string line = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : line)
        if (c == '\0') c = ' ';
    const std::size_t at = line.find("--window-id ");
    return at == std::string::npos ? 0 : std::strtoul(line.c_str() + at + 12, nullptr, 0);
}

// The programs line the README gives for ~/.xscreensaver, without its quoted name.
std::string ReadmeProgramsLine()
{
    const std::string readme = ReadFile(HV_SOURCE_DIR "/README.md");
    const std::string name = "\"Hollyvane Christmas\"";
    const std::size_t at = readme.find(name);
    if (at == std::string::npos) return "";
    std::size_t begin = readme.find_first_not_of(" \t", at + name.size());
    const std::size_t end = readme.find_first_of("\t\n\\", begin);
    std::string line = readme.substr(begin, end - begin);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// XScreenSaver 6's settings application runs the selected line of
// ~/.xscreensaver with --window-id added, in its preview pane: the pane
// shows the scene, and plays only when the line says --music, as the
// README's line does.
TEST(UnderXScreenSaverSettings, ThePaneShowsTheSceneAndPlaysOnlyWithMusicOnItsLine)
{
    const std::string missing = Missing({"xscreensaver-settings"});
    if (!missing.empty()) GTEST_SKIP() << missing;
    const int user = SaverUser();
    ASSERT_GE(user, 0) << "no account to run xscreensaver-settings as";
    VirtualDisplay display(1024, 768);
    ASSERT_TRUE(display.ok());
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    const std::string readmeLine = ReadmeProgramsLine();
    ASSERT_EQ(readmeLine.rfind("hollyvane-christmas ", 0), 0u) << "no programs line in the README: " << readmeLine;
    struct Case {
        std::string line;
        bool plays;
    } cases[] = {
        {readmeLine, true}, {"hollyvane-christmas --root", false}, {"hollyvane-christmas --root --no-music", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir home;
        ASSERT_EQ(Shell("mkdir -p '" + home.path() + "/bin' && cp '" HV_BINARY "' '" + home.path() + "/bin/'"), 0);
        WriteFile(home.path() + "/.xscreensaver", std::string("mode: one\nselected: 0\nlock: False\nsplash: False\n"
                                                              "programs: \\\n  \"Hollyvane Christmas\" ") +
                                                      c.line + " \\n\\\n");
        ASSERT_EQ(
            Shell("chmod 755 '" + home.path() + "' && chown -R " + std::to_string(user) + " '" + home.path() + "'"), 0);
        const std::string audio = home.path() + "/audio.raw";
        Spawned settings({"xscreensaver-settings"},
                         {{"DISPLAY", display.name()},
                          {"HOME", home.path()},
                          {"PATH", home.path() + "/bin:/usr/bin:/bin"},
                          {"SDL_AUDIODRIVER", "disk"},
                          {"SDL_DISKAUDIOFILE", audio},
                          {"NO_AT_BRIDGE", "1"},
                          // No session bus: GTK would start one, and its services, for the test's user.
                          {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                          {"GIO_USE_VFS", "local"}},
                         home.path() + "/settings.log", user);
        std::vector<int> hacks;
        unsigned long pane = 0;
        ASSERT_TRUE(WaitFor(15s, [&] {
            hacks = hv::test::ProgramsUnder(settings.pid(), home.path() + "/bin/hollyvane-christmas");
            pane = hacks.size() == 1 ? PaneOf(hacks[0]) : 0;
            return pane != 0;
        })) << ReadFile(home.path() + "/settings.log");
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(x, pane, &attributes));
        int left = 0, top = 0;
        Window child = 0;
        XTranslateCoordinates(x, pane, DefaultRootWindow(x), 0, 0, &left, &top, &child);
        std::string what;
        EXPECT_TRUE(WaitFor(10s, [&] {
            return hv::test::ShowsTheRoom(x, left, top, attributes.width, attributes.height, what);
        })) << what;
        if (const char* keep = std::getenv("HV_SCREENSHOT_DIR"))
            display.Screenshot(std::string(keep) + "/xscreensaver-settings.png");
        std::this_thread::sleep_for(3s);
        const std::vector<std::int16_t> heard = hv::test::ReadDiskAudioLeft(audio);
        if (c.plays) {
            EXPECT_GT(heard.size(), 2 * hv::test::kDiskAudioRate) << "the music output is not running";
            EXPECT_GT(hv::test::Rms(heard.data(), heard.size()), 200.0) << "silent";
        } else {
            EXPECT_FALSE(FileExists(audio)) << "a sound output in a silent pane";
        }
    }
    XCloseDisplay(x);
}

} // namespace
