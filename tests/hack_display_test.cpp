// The program as a screen-saver hack in windows of the test's own on a virtual display (HV_NEEDS_DISPLAY).
#include <gtest/gtest.h>

// Before Xlib, whose macros (Status) would rename its members.
#include "assets/catalogue.h"
#include "platform/music_lock.h"
#include "platform/ogg_vorbis.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "helpers/disk_audio.h"
#include "helpers/scene_picture.h"
#include "helpers/x11_windows.h"
#include "helpers/display_test.h"

namespace {

constexpr unsigned long kMagenta = 0xFF00FF;

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

std::string Hex(Window window)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(window));
    return text;
}

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

const platform::PcmSound& Track1()
{
    static platform::PcmSound pcm = [] {
        platform::PcmSound decoded;
        const assets::Asset track = assets::MusicTrack(1);
        platform::DecodeOggVorbis(track.start, track.length, decoded);
        return decoded;
    }();
    return pcm;
}

std::size_t FirstAbove(const std::int16_t* s, std::size_t count, int threshold)
{
    for (std::size_t i = 0; i < count; ++i)
        if (std::abs(s[i]) >= threshold) return i;
    return count;
}

// A window owned by another process, as a screen-saver host owns the window
// it gives its hack; killing the process takes the window with it.
class HostProcess {
public:
    HostProcess(const std::string& display, const Area& a)
    {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            Display* x = XOpenDisplay(display.c_str());
            if (!x) ::_exit(1);
            const Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), a.x, a.y, static_cast<unsigned>(a.w),
                                                 static_cast<unsigned>(a.h), 0, 0, kMagenta);
            XMapWindow(x, w);
            XSync(x, False);
            const unsigned long id = w;
            if (::write(ready[1], &id, sizeof id) != sizeof id) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        unsigned long id = 0;
        if (::read(ready[0], &id, sizeof id) == sizeof id) window_ = id;
        ::close(ready[0]);
    }
    ~HostProcess() { Kill(); }
    Window window() const { return window_; }
    void Kill()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    int pid_ = -1;
    Window window_ = 0;
};

class HackOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<VirtualDisplay>(1280, 720);
        ASSERT_TRUE(server_->ok());
        x_ = XOpenDisplay(server_->name().c_str());
        ASSERT_NE(nullptr, x_);
        XSetErrorHandler(IgnoreXError);
        // The settings folder is found through HOME alone, as under hosts that
        // clear the environment; music on at volume 10, which options override.
        const std::string folder = home_.path() + "/.config/Hollyvane Christmas 2019";
        ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
        settingsFile_ = folder + "/Settings.pref";
        WriteFile(settingsFile_, SettingsBytes("[Music]\nA = 1\nV = 10"));
    }

    void TearDown() override
    {
        programs_.clear();
        if (x_) XCloseDisplay(x_);
    }

    Window MakeHost(const Area& a)
    {
        const Window host = XCreateSimpleWindow(x_, DefaultRootWindow(x_), a.x, a.y, static_cast<unsigned>(a.w),
                                                static_cast<unsigned>(a.h), 0, 0, kMagenta);
        XMapWindow(x_, host);
        XSync(x_, False);
        return host;
    }

    std::string Audio(const std::string& name) const { return home_.path() + "/" + name + ".raw"; }

    // The program with the host's environment: XSCREENSAVER_WINDOW names
    // window (none when 0), its sound goes to Audio(audio).
    // The variables in also are set over those.
    Program& Start(const std::vector<std::string>& args, Window window, const std::string& audio,
                   const std::map<std::string, std::string>& also = {})
    {
        std::map<std::string, std::string> env{
            {"DISPLAY", server_->name()},
            {"HOME", home_.path()},
            {"XDG_CONFIG_HOME", ""},
            {"XDG_RUNTIME_DIR", runtime_.path()},
            {"XSCREENSAVER_WINDOW", window ? Hex(window) : ""},
            {"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", Audio(audio)},
        };
        for (const auto& [name, value] : also) env[name] = value;
        programs_.push_back(std::make_unique<Program>(args, env));
        return *programs_.back();
    }

    // Waits until the area shows the scene's band at the area's size.
    bool ShowsScene(Program& program, const Area& a, std::chrono::seconds timeout = 20s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::string what;
        while (std::chrono::steady_clock::now() < end) {
            if (!program.running()) {
                ADD_FAILURE() << "the program ended";
                return false;
            }
            if (hv::test::ShowsTheRoom(x_, a.x, a.y, a.w, a.h, what)) return true;
            std::this_thread::sleep_for(200ms);
        }
        ADD_FAILURE() << "no scene in " << a.w << " x " << a.h << ": " << what;
        return false;
    }

    std::set<Window> TopLevel()
    {
        std::set<Window> windows;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count))
            windows.insert(children, children + count);
        if (children) XFree(children);
        return windows;
    }

    // How loud the music in a sound file is against track 1 itself, in
    // decibels, over one to six seconds into the track; waits for enough of
    // it. NAN when no music came.
    double Level(Program& program, const std::string& file)
    {
        const std::size_t wanted = 7 * kDiskAudioRate;
        const std::int16_t* track = Track1().samples.get();
        const std::size_t lead = FirstAbove(track, 10 * kDiskAudioRate, 40);
        const auto end = std::chrono::steady_clock::now() + 40s;
        while (std::chrono::steady_clock::now() < end && program.running()) {
            const std::vector<std::int16_t> heard = hv::test::ReadDiskAudioLeft(file);
            const std::size_t first = FirstAbove(heard.data(), heard.size(), 4);
            if (first < heard.size() && first >= lead && heard.size() - (first - lead) >= wanted) {
                const std::size_t start = first - lead;
                const double level = hv::test::Rms(heard.data() + start + kDiskAudioRate, 5 * kDiskAudioRate);
                const double full = hv::test::Rms(track + kDiskAudioRate, 5 * kDiskAudioRate);
                return 20.0 * std::log10(level / full);
            }
            std::this_thread::sleep_for(250ms);
        }
        return NAN;
    }

    // Whether any sample of the file is louder than silence.
    static bool Heard(const std::string& file)
    {
        const std::vector<std::int16_t> heard = hv::test::ReadDiskAudioLeft(file);
        return FirstAbove(heard.data(), heard.size(), 4) < heard.size();
    }

    std::unique_ptr<VirtualDisplay> server_;
    Display* x_ = nullptr;
    TempDir home_;
    TempDir runtime_;
    std::string settingsFile_;
    std::vector<std::unique_ptr<Program>> programs_;
};

// The settings application's preview pane: `--window-id` with a window of the
// pane's, beside --root as XScreenSaver's own settings write it. Silent, deaf
// to input, and ended by SIGTERM or by the pane's destruction.
TEST_F(HackOnDisplay, PreviewPaneShowsTheSceneSilentlyAndIgnoresInput)
{
    const Area pane{100, 100, 480, 360};
    const Window host = MakeHost(pane);
    const std::set<Window> before = TopLevel();
    Program& hack = Start({"--root", "--window-id", Hex(host)}, 0, "pane");
    ASSERT_TRUE(ShowsScene(hack, pane));
    EXPECT_EQ(before, TopLevel()) << "a window of its own";
    if (const char* keep = std::getenv("HV_SCREENSHOT_DIR")) server_->Screenshot(std::string(keep) + "/hack-pane.png");

    const std::string inside = std::to_string(pane.x + 200) + " " + std::to_string(pane.y + 150);
    EXPECT_EQ(0, server_->Run("xdotool mousemove " + inside +
                              " click 1 click 3 mousemove_relative 5 5 key a key "
                              "Escape key space"));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(hack.running());
    EXPECT_TRUE(ShowsScene(hack, pane));
    EXPECT_FALSE(FileExists(Audio("pane"))) << "a sound output was opened";
    // Neither the keyboard nor the pointer is taken from the host.
    EXPECT_EQ(GrabSuccess, XGrabKeyboard(x_, host, False, GrabModeAsync, GrabModeAsync, CurrentTime));
    EXPECT_EQ(GrabSuccess,
              XGrabPointer(x_, host, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime));
    XUngrabKeyboard(x_, CurrentTime);
    XUngrabPointer(x_, CurrentTime);
    XSync(x_, False);
    hack.Signal(SIGTERM);
    int code = -1;
    EXPECT_TRUE(hack.Wait(1s, code));
    EXPECT_EQ(0, code);

    // The settings application closes its pane.
    Program& again = Start({"--root", "--window-id", Hex(host)}, 0, "pane");
    ASSERT_TRUE(ShowsScene(again, pane));
    XDestroyWindow(x_, host);
    XSync(x_, False);
    code = -1;
    EXPECT_TRUE(again.Wait(1s, code));
    EXPECT_EQ(0, code);
}

// The same formulas in any window: the band the window's width wide, half as
// high, centred, black above and below; also when the window is taller than wide.
TEST_F(HackOnDisplay, FollowsTheWindowsSize)
{
    const Window host = MakeHost({0, 0, 480, 360});
    Program& hack = Start({"--root", "--no-music"}, host, "size");
    const Area sizes[] = {{0, 0, 480, 360}, {0, 0, 300, 560}, {0, 0, 1000, 300}, {0, 0, 640, 640}};
    for (const Area& a : sizes) {
        XResizeWindow(x_, host, static_cast<unsigned>(a.w), static_cast<unsigned>(a.h));
        XSync(x_, False);
        EXPECT_TRUE(ShowsScene(hack, a)) << a.w << " x " << a.h;
        if (const char* keep = std::getenv("HV_SCREENSHOT_DIR"))
            server_->Screenshot(std::string(keep) + "/hack-" + std::to_string(a.w) + "x" + std::to_string(a.h) +
                                ".png");
    }
}

// Every way a host ends its hack ends it with exit code 0 and stops the music at once.
TEST_F(HackOnDisplay, EndsWithCodeZeroWhenTheHostEndsIt)
{
    const Area area{100, 100, 400, 300};
    struct Way {
        const char* name;
        std::function<void(Program&, HostProcess&)> act;
    };
    const Way ways[] = {{"SIGTERM", [](Program& p, HostProcess&) { p.Signal(SIGTERM); }},
                        {"window destroyed",
                         [this](Program&, HostProcess& host) {
                             XDestroyWindow(x_, host.window());
                             XSync(x_, False);
                         }},
                        {"host killed with SIGKILL", [](Program&, HostProcess& host) { host.Kill(); }},
                        // Last: the display is gone for good.
                        {"X server gone", [this](Program&, HostProcess&) {
                             XCloseDisplay(x_);
                             x_ = nullptr;
                             server_.reset();
                         }}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        HostProcess host(server_->name(), area);
        ASSERT_NE(0u, host.window());
        const std::string audio = std::string("end-") + std::to_string(&way - ways);
        Program& hack = Start({"--root", "--volume", "100"}, host.window(), audio);
        ASSERT_TRUE(ShowsScene(hack, area));
        const auto asked = std::chrono::steady_clock::now();
        way.act(hack, host);
        int code = -1;
        EXPECT_TRUE(hack.Wait(1s, code)) << "still running a second later";
        EXPECT_EQ(0, code);
        std::printf("[ %s ] ended after %lld ms\n", way.name,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked)
                            .count()));
        const long long stopped = FileBytes(Audio(audio));
        EXPECT_GT(stopped, 0) << "no music was playing";
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(stopped, FileBytes(Audio(audio))) << "the music goes on";
    }
}

// --music, --no-music and --volume hold for the run they are given to; the
// settings file says volume 10 and stays as it was.
TEST_F(HackOnDisplay, MusicOptionsOverrideTheSettingsForTheirRunOnly)
{
    const Area area{0, 0, 320, 240};
    const Window host = MakeHost(area);
    const std::string settings = ReadFile(settingsFile_);
    const struct {
        std::vector<std::string> args;
        double decibels; // NAN: silent
    } runs[] = {
        {{"--root"}, -20.0},
        {{"--root", "--volume", "100"}, 0.0},
        {{"--root", "--volume=50"}, -6.03},
        {{"--root", "--volume", "50", "--no-music"}, NAN},
        // Each argument as the host gave it: an empty one hides nothing after it, and one
        // holding quotes and spaces stays one.
        {{"--root", "", "--no-music"}, NAN},
        {{"--root", "--volume", "100", "--music", "x\" --no-music \"y"}, 0.0},
    };
    for (const auto& run : runs) {
        const std::string name = "level-" + std::to_string(&run - runs);
        SCOPED_TRACE(name);
        Program& hack = Start(run.args, host, name);
        if (std::isnan(run.decibels)) {
            ASSERT_TRUE(ShowsScene(hack, area));
            std::this_thread::sleep_for(4s);
            EXPECT_FALSE(FileExists(Audio(name))) << "a sound output was opened";
        } else {
            EXPECT_NEAR(run.decibels, Level(hack, Audio(name)), 0.05);
        }
        hack.Signal(SIGTERM);
        int code = -1;
        EXPECT_TRUE(hack.Wait(1s, code));
        EXPECT_EQ(settings, ReadFile(settingsFile_));
    }
}

// One stream of music per display, whatever the number of instances.
TEST_F(HackOnDisplay, OnlyOneOfSeveralInstancesPlays)
{
    const Area left{0, 0, 640, 360}, right{640, 0, 640, 360};
    const Window leftHost = MakeHost(left), rightHost = MakeHost(right);
    Program& first = Start({"--root", "--volume", "100"}, leftHost, "first");
    ASSERT_TRUE(ShowsScene(first, left));
    Program& second = Start({"--root", "--volume", "100"}, rightHost, "second");
    ASSERT_TRUE(ShowsScene(second, right));
    ASSERT_TRUE(ShowsScene(first, left));
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(Heard(Audio("first")));
    EXPECT_FALSE(FileExists(Audio("second"))) << "a second sound output";
    if (const char* keep = std::getenv("HV_SCREENSHOT_DIR")) server_->Screenshot(std::string(keep) + "/hack-two.png");

    // The one that plays is killed outright; a new one takes its place and plays.
    first.Signal(SIGKILL);
    int code = 0;
    first.Wait(1s, code);
    Program& third = Start({"--root", "--volume", "100"}, leftHost, "third");
    ASSERT_TRUE(ShowsScene(third, left));
    EXPECT_FALSE(std::isnan(Level(third, Audio("third")))) << "the new instance is silent";
    EXPECT_FALSE(FileExists(Audio("second"))) << "a second sound output";
    EXPECT_TRUE(second.running());
}

// Still one stream when the instances name the display differently, and
// when the folders the lock is kept in are open to others: a stranger who
// holds the lock in a runtime folder anyone may write to silences nobody, and
// one who took the fallback folder's name first splits nobody in two.
TEST_F(HackOnDisplay, OneStreamWhateverTheDisplaysNameAndTheLockFolders)
{
    const Area left{0, 0, 640, 360}, right{640, 0, 640, 360};
    const Window leftHost = MakeHost(left), rightHost = MakeHost(right);
    const std::string uid = std::to_string(::geteuid());
    const struct Row {
        const char* name;
        std::string secondDisplay; // empty: the same name as the first's
        bool sharedRuntimeFolder;  // XDG_RUNTIME_DIR open to all, with a stranger holding the lock there
        bool takenFallback;        // no XDG_RUNTIME_DIR, and the fallback folder open to all
    } rows[] = {
        {"unix:N beside :N", "unix" + server_->name(), false, false},
        {"unix/:N.0 beside :N", "unix/" + server_->name() + ".0", false, false},
        {"a runtime folder open to all", "", true, false},
        {"a fallback folder someone else made", "", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir temporary, shared;
        std::map<std::string, std::string> env{{"TMPDIR", temporary.path()}};
        int stranger = -1;
        if (row.sharedRuntimeFolder) {
            ::chmod(shared.path().c_str(), 01777);
            env["XDG_RUNTIME_DIR"] = shared.path();
            stranger = ::open((shared.path() + "/" + platform::MusicLockFileName(server_->name())).c_str(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            ASSERT_GE(stranger, 0);
            ASSERT_EQ(0, ::flock(stranger, LOCK_EX | LOCK_NB));
        }
        if (row.takenFallback) {
            env["XDG_RUNTIME_DIR"] = "";
            const std::string taken = temporary.path() + "/hollyvane-christmas-" + uid;
            ASSERT_EQ(0, ::mkdir(taken.c_str(), 0700));
            ASSERT_EQ(0, ::chmod(taken.c_str(), 0777));
        }
        const std::string tag = std::to_string(&row - rows);
        Program& first = Start({"--root", "--volume", "100"}, leftHost, "first-" + tag, env);
        ASSERT_TRUE(ShowsScene(first, left));
        if (!row.secondDisplay.empty()) env["DISPLAY"] = row.secondDisplay;
        Program& second = Start({"--root", "--volume", "100"}, rightHost, "second-" + tag, env);
        ASSERT_TRUE(ShowsScene(second, right));
        std::this_thread::sleep_for(3s);
        EXPECT_TRUE(Heard(Audio("first-" + tag))) << "the first instance is silent";
        EXPECT_FALSE(FileExists(Audio("second-" + tag))) << "a second sound output";
        for (Program* program : {&first, &second}) {
            program->Signal(SIGTERM);
            int code = -1;
            EXPECT_TRUE(program->Wait(2s, code));
        }
        if (stranger >= 0) ::close(stranger);
    }
}

// --window: a window of its own, for trying the screen saver out, closed like any other.
TEST_F(HackOnDisplay, OwnWindowForTryingItOut)
{
    const std::set<Window> before = TopLevel();
    Program& hack = Start({"--window", "--no-music"}, 0, "own");
    Window own = 0;
    for (int i = 0; i < 100 && own == 0; ++i) {
        std::this_thread::sleep_for(100ms);
        for (Window w : TopLevel())
            if (!before.count(w)) own = w;
    }
    ASSERT_NE(0u, own) << "no window of its own";
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(x_, own, &attributes));
    EXPECT_TRUE(ShowsScene(hack, {attributes.x, attributes.y, attributes.width, attributes.height}));
    hv::test::SendCloseRequest(x_, own);
    int code = -1;
    EXPECT_TRUE(hack.Wait(1s, code));
    EXPECT_EQ(0, code);
}

} // namespace
