// The full-screen scene on a server with several monitors (HV_NEEDS_DISPLAY): the scene on the primary wherever it lies, every other monitor covered black, the layout followed, the windows defended, input on a cover ending it.
#include <gtest/gtest.h>

#include "helpers/display_test.h"
#include "helpers/dummy_xorg.h"
// After GoogleTest, whose names Xlib's macros (None, Bool, Status) would rename.
#include "helpers/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Area& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool Holds(const Area& o) const { return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h; }
};

std::ostream& operator<<(std::ostream& out, const Area& a)
{
    return out << a.w << "x" << a.h << "+" << a.x << "+" << a.y;
}

// The dummy driver's outputs DUMMY0, DUMMY1, ... in order, at these places;
// the one at primary is RandR's primary.
struct Layout {
    std::vector<Area> outputs;
    std::size_t primary = 0;
};

// The desktop: a colour that nothing the scene draws has, so that any pixel
// of the desktop (or of another program's window painted with it) left
// showing is found.
constexpr std::uint32_t kDesktop = 0xff00ff;
const char* const kDesktopName = "#ff00ff";

// An Xorg server with the dummy driver (Xvfb shows one monitor whatever its
// options; the dummy driver's outputs are listed one by one by RandR, and so
// by SDL), its outputs laid out with xrandr as a desktop's monitors are.
class MonitorServer : public hv::test::DummyXorg {
public:
    explicit MonitorServer(const std::string& folder) : DummyXorg(folder, 5120, 2400) {}

    // The outputs set to the layout, the others off; false when RandR does
    // not list the layout's monitors afterwards.
    bool Apply(const Layout& layout) const
    {
        std::string command = "xrandr";
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string output = "DUMMY" + std::to_string(i);
            if (i >= layout.outputs.size()) {
                command += " --output " + output + " --off";
                continue;
            }
            const Area& a = layout.outputs[i];
            const std::string mode = std::to_string(a.w) + "x" + std::to_string(a.h) + "_t";
            // Only the first output has modes of its own to start with.
            Run("xrandr --newmode " + mode + " $(cvt " + std::to_string(a.w) + " " + std::to_string(a.h) +
                " 60 | sed -n 's/^Modeline \"[^\"]*\"//p') 2>/dev/null; xrandr --addmode " + output + " " + mode +
                " 2>/dev/null");
            command += " --output " + output + " --mode " + mode + " --pos " + std::to_string(a.x) + "x" +
                       std::to_string(a.y) + (i == layout.primary ? " --primary" : "");
        }
        if (Run(command) != 0) return false;
        const std::string monitors = Output("xrandr --listmonitors | head -1");
        return monitors == "Monitors: " + std::to_string(layout.outputs.size()) + "\n";
    }

    // Whether RandR lists the layout's monitors, and no others.
    bool Holds(const Layout& layout) const
    {
        std::vector<std::string> wanted;
        for (const Area& a : layout.outputs) {
            wanted.push_back(std::to_string(a.w) + "x" + std::to_string(a.h) + "+" + std::to_string(a.x) + "+" +
                             std::to_string(a.y));
        }
        std::sort(wanted.begin(), wanted.end());
        std::string expected;
        for (const std::string& w : wanted) expected += w + "\n";
        return Output("xrandr --listmonitors | sed -n 's#.* "
                      "\\([0-9]*\\)/[0-9]*x\\([0-9]*\\)/[0-9]*+\\([0-9]*\\)+\\([0-9]*\\) .*#\\1x\\2+\\3+\\4#p' | "
                      "LC_ALL=C sort") == expected;
    }
};

// The root window's pixels, 0xRRGGBB.
struct Shot {
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x]; }
    // Pixels of the area (within the shot) for which the test holds.
    long Count(const Area& a, const std::function<bool(std::uint32_t)>& test) const
    {
        long n = 0;
        for (int y = std::max(a.y, 0); y < std::min(a.y + a.h, h); ++y)
            for (int x = std::max(a.x, 0); x < std::min(a.x + a.w, w); ++x) n += test(At(x, y));
        return n;
    }
    long Desktop(const Area& a) const
    {
        return Count(a, [](std::uint32_t p) { return p == kDesktop; });
    }
    long Lit(const Area& a) const
    {
        return Count(a, [](std::uint32_t p) { return p != 0; });
    }
};

// What a look at the display found wrong, empty when nothing: nothing of the
// desktop on any monitor, the room on the primary, black wherever else a
// monitor shows.
std::string Faults(const Shot& shot, const Layout& layout)
{
    std::ostringstream faults;
    const Area& primary = layout.outputs[layout.primary];
    for (const Area& m : layout.outputs) {
        if (const long n = shot.Desktop(m)) faults << n << " pixels of the desktop on " << m << "; ";
        if (m == primary) continue;
        // What of the monitor lies outside the primary (a mirror shows the primary).
        const long inside = shot.Lit(Area{std::max(m.x, primary.x), std::max(m.y, primary.y),
                                          std::min(m.x + m.w, primary.x + primary.w) - std::max(m.x, primary.x),
                                          std::min(m.y + m.h, primary.y + primary.h) - std::max(m.y, primary.y)});
        const bool overlaps = m.x < primary.x + primary.w && primary.x < m.x + m.w && m.y < primary.y + primary.h &&
                              primary.y < m.y + m.h;
        if (const long lit = shot.Lit(m) - (overlaps ? inside : 0)) faults << lit << " pixels lit on " << m << "; ";
    }
    if (shot.Lit(primary) < long{primary.w} * primary.h / 3) faults << "no room on the primary " << primary << "; ";
    return faults.str();
}

class Monitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hv::test::XorgDummyInstalled()) {
            GTEST_SKIP() << "Xorg with the dummy driver is not installed (Debian: xserver-xorg-core "
                            "xserver-xorg-video-dummy); Xvfb cannot show several monitors";
        }
        if (::geteuid() != 0) GTEST_SKIP() << "Xorg with the dummy driver is started as root, and this is not root";
        server_ = std::make_unique<MonitorServer>(folder_.path());
        ASSERT_TRUE(server_->ok()) << "Xorg with dummy monitors did not start; its log: " << server_->log();
        x_ = XOpenDisplay(server_->name().c_str());
        ASSERT_NE(x_, nullptr);
        const std::string settings = folder_.path() + "/Hollyvane Christmas 2019";
        ::mkdir(settings.c_str(), 0755);
        WriteFile(settings + "/Settings.pref", SettingsBytes("[Music]\nA = 0\nV = 50"));
    }

    void TearDown() override
    {
        if (x_) XCloseDisplay(x_);
    }

    void UseLayout(const Layout& layout)
    {
        ASSERT_TRUE(server_->Apply(layout)) << "xrandr did not lay the monitors out";
        server_->Run(std::string("xsetroot -solid '") + kDesktopName + "'");
        XSync(x_, False);
    }

    std::map<std::string, std::string> Env() const
    {
        return {{"DISPLAY", server_->name()}, {"XDG_CONFIG_HOME", folder_.path()}, {"SDL_AUDIODRIVER", "dummy"}};
    }

    Shot Screenshot()
    {
        Shot shot;
        XWindowAttributes root{};
        XGetWindowAttributes(x_, DefaultRootWindow(x_), &root);
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), 0, 0, static_cast<unsigned>(root.width),
                                  static_cast<unsigned>(root.height), AllPlanes, ZPixmap);
        if (!image) return shot;
        shot.w = root.width;
        shot.h = root.height;
        shot.pixels.resize(static_cast<std::size_t>(shot.w) * shot.h);
        for (int y = 0; y < shot.h; ++y)
            for (int x = 0; x < shot.w; ++x)
                shot.pixels[static_cast<std::size_t>(y) * shot.w + x] = XGetPixel(image, x, y) & 0xffffff;
        XDestroyImage(image);
        // To look at what the test saw: HV_TEST_SHOTS names a folder for them.
        if (const char* folder = std::getenv("HV_TEST_SHOTS")) {
            server_->Run("import -window root '" + std::string(folder) + "/" + ShotName() + ".png' 2>/dev/null");
        }
        return shot;
    }

    static std::string ShotName()
    {
        static int taken = 0;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string(test->name()) + "-" + std::to_string(++taken);
    }

    // Looks until nothing is wrong or the time is up; what was wrong last.
    std::string FaultsWithin(const Layout& layout, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::string faults;
        do {
            faults = Faults(Screenshot(), layout);
            if (faults.empty()) return faults;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return faults;
    }

    // The program's windows that show, on the root window.
    std::vector<std::pair<Window, Area>> WindowsOf(int pid)
    {
        std::vector<std::pair<Window, Area>> found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) return found;
        const Atom pidAtom = XInternAtom(x_, "_NET_WM_PID", False);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(x_, children[i], &a) || a.map_state != IsViewable) continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(x_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                   &data) == Success &&
                data && items == 1 && static_cast<int>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                found.emplace_back(children[i], Area{a.x, a.y, a.width, a.height});
            }
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return found;
    }

    // The program's window exactly on the area, 0 when none is.
    Window WindowOn(int pid, const Area& area)
    {
        for (const auto& [id, at] : WindowsOf(pid)) {
            if (at == area) return id;
        }
        return 0;
    }

    // A window of another program's on the area, painted the desktop's colour, mapped on top.
    Window OtherWindow(const Area& a)
    {
        const Window w = XCreateSimpleWindow(x_, DefaultRootWindow(x_), a.x, a.y, static_cast<unsigned>(a.w),
                                             static_cast<unsigned>(a.h), 0, 0, kDesktop);
        XMapRaised(x_, w);
        XSync(x_, False);
        return w;
    }

    TempDir folder_;
    std::unique_ptr<MonitorServer> server_;
    Display* x_ = nullptr;
};

constexpr Area kLeft{0, 0, 1280, 1024};

// The scene exactly on the primary wherever it lies, every other monitor (or
// the part of it the primary does not show) black, nothing of the desktop
// anywhere.
TEST_F(Monitors, SceneOnThePrimaryEveryOtherMonitorCovered)
{
    const struct {
        const char* name;
        Layout layout;
    } cases[] = {
        {"the primary right of another", {{kLeft, {1280, 0, 1920, 1080}}, 1}},
        {"the primary below another", {{kLeft, {0, 1024, 1920, 1080}}, 1}},
        {"three monitors with gaps, the primary in the middle",
         {{{0, 200, 1280, 1024}, {1400, 0, 1920, 1080}, {3400, 500, 1024, 768}}, 1}},
        {"the primary mirrored by a monitor of its size and one smaller, another beside",
         {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1280, 1024}, {1920, 0, 1280, 1024}}, 0}},
        {"a mirror taller than the primary", {{{0, 0, 1920, 1080}, {0, 0, 1280, 1200}}, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseLayout(c.layout);
        ASSERT_EQ(Screenshot().Desktop(c.layout.outputs[0]), long{c.layout.outputs[0].w} * c.layout.outputs[0].h)
            << "the desktop does not show its colour to start with";
        Program program({"/s"}, Env());
        EXPECT_EQ(FaultsWithin(c.layout, 15s), "");
        EXPECT_NE(WindowOn(program.pid(), c.layout.outputs[c.layout.primary]), 0u)
            << "no window of the program's exactly on the primary";
        program.Signal(SIGTERM);
        int exitCode = -1;
        EXPECT_TRUE(program.Wait(3s, exitCode));
    }
}

// A change of the layout while the scene runs is followed within a second:
// a new or moved monitor covered, the scene moved with the primary, a
// removed monitor's cover gone.
TEST_F(Monitors, TheLayoutIsFollowedWithinASecond)
{
    const Area right{1280, 0, 1920, 1080}, third{3200, 0, 1024, 768};
    const struct {
        const char* name;
        Layout before, after;
    } cases[] = {
        {"a monitor added", {{kLeft, right}, 1}, {{kLeft, right, third}, 1}},
        {"a monitor moved below the primary",
         {{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, 0},
         {{{0, 0, 1920, 1080}, {0, 1080, 1280, 1024}}, 0}},
        {"the primary moved to the other side",
         {{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, 0},
         {{{1280, 0, 1920, 1080}, {0, 0, 1280, 1024}}, 0}},
        {"a monitor removed", {{kLeft, right, third}, 1}, {{kLeft, right}, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseLayout(c.before);
        Program program({"/s"}, Env());
        ASSERT_EQ(FaultsWithin(c.before, 15s), "") << "the scene did not start as it should";
        ASSERT_TRUE(server_->Apply(c.after));
        EXPECT_EQ(FaultsWithin(c.after, 1s), "") << "not followed within a second";
        const Area& primary = c.after.outputs[c.after.primary];
        EXPECT_NE(WindowOn(program.pid(), primary), 0u) << "no window of the program's exactly on the primary";
        for (const auto& [id, at] : WindowsOf(program.pid())) {
            bool onAMonitor = false;
            for (const Area& m : c.after.outputs) onAMonitor = onAMonitor || m.Holds(at);
            EXPECT_TRUE(onAMonitor) << "a window of the program's at " << at << " is on no monitor";
        }
        EXPECT_TRUE(program.running());
    }
}

// Another program hides, moves, lowers or covers the scene or a cover: it is
// put back on top at once, and nothing of the desktop or of the other window
// stays in sight.
TEST_F(Monitors, CoversAndSceneArePutBackOnTop)
{
    const Layout layout{{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, 0};
    const Area scene = layout.outputs[0], cover = layout.outputs[1];
    const struct {
        const char* name;
        std::function<void(Display*, Window scene, Window cover, Window other)> attack;
    } cases[] = {
        {"the cover unmapped", [](Display* x, Window, Window c, Window) { XUnmapWindow(x, c); }},
        {"the cover moved away", [](Display* x, Window, Window c, Window) { XMoveWindow(x, c, 2300, 300); }},
        {"the scene unmapped", [](Display* x, Window s, Window, Window) { XUnmapWindow(x, s); }},
        {"the scene lowered beneath another window", [](Display* x, Window s, Window, Window) { XLowerWindow(x, s); }},
        {"a window raised over the scene", [](Display* x, Window, Window, Window o) { XRaiseWindow(x, o); }},
        {"a window mapped over the cover",
         [](Display* x, Window, Window, Window) {
             const Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 2000, 100, 800, 600, 0, 0, kDesktop);
             XMapRaised(x, w);
         }},
    };
    UseLayout(layout);
    // The pointer on the scene: a window moved from under it or onto it
    // would move it over that window, which counts as the user's touch.
    server_->Run("xdotool mousemove 960 540");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Another program's window under the scene, to be raised over it.
        const Window other = OtherWindow(scene);
        Program program({"/s"}, Env());
        ASSERT_EQ(FaultsWithin(layout, 15s), "") << "the scene did not start as it should";
        const Window sceneWindow = WindowOn(program.pid(), scene), coverWindow = WindowOn(program.pid(), cover);
        ASSERT_NE(sceneWindow, 0u);
        ASSERT_NE(coverWindow, 0u);
        c.attack(x_, sceneWindow, coverWindow, other);
        XSync(x_, False);
        EXPECT_EQ(FaultsWithin(layout, 1s), "") << "not put back within a second";
        EXPECT_NE(WindowOn(program.pid(), scene), 0u) << "the scene is not shown on the primary";
        EXPECT_NE(WindowOn(program.pid(), cover), 0u) << "the cover is not shown on the second monitor";
        EXPECT_TRUE(program.running());
        program.Signal(SIGTERM);
        int exitCode = -1;
        EXPECT_TRUE(program.Wait(3s, exitCode));
        XDestroyWindow(x_, other);
        XSync(x_, False);
    }
}

// Under a window manager that carries out full-screen requests (mutter, as
// GNOME's on X11), which puts a full-screen window on the monitor of its own
// choosing: the scene is exactly on the primary all the same, the other
// monitor covered, and another program's window mapped over them is kept
// below them by the window manager's own stacking.
TEST_F(Monitors, UnderAWindowManagerTheSceneIsOnThePrimary)
{
    if (std::system("command -v mutter >/dev/null 2>&1 && command -v dbus-run-session >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "mutter is not installed (Debian: mutter dbus)";
    }
    // It ends with the server.
    server_->Run("dbus-run-session -- mutter --x11 --replace --sm-disable >'" + folder_.path() + "/mutter.log' 2>&1 &");
    bool managed = false;
    for (int i = 0; i < 100 && !managed; ++i) {
        managed = server_->Output("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
        if (!managed) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(managed) << "mutter did not start: " << ReadFile(folder_.path() + "/mutter.log");
    // Mutter sets a layout of its own once it runs: ours is laid over it
    // until it holds.
    const Layout layout{{kLeft, {1280, 0, 1920, 1080}}, 1};
    bool holds = false;
    for (int i = 0; i < 10 && !holds; ++i) {
        UseLayout(layout);
        std::this_thread::sleep_for(1s);
        holds = server_->Holds(layout);
    }
    ASSERT_TRUE(holds) << "mutter keeps a layout of its own";
    Program program({"/s"}, Env());
    EXPECT_EQ(FaultsWithin(layout, 15s), "");
    EXPECT_NE(WindowOn(program.pid(), layout.outputs[1]), 0u) << "no window of the program's exactly on the primary";
    OtherWindow({1400, 100, 2400, 600});
    EXPECT_EQ(FaultsWithin(layout, 1s), "") << "another program's window shows";
    EXPECT_TRUE(program.running());
}

// A key typed into a cover (the keyboard's focus moved there, as a click
// would where the pointer is free to go) ends the scene with code 0, and so
// does a window manager's close request to the scene's window or a cover.
TEST_F(Monitors, InputOrACloseRequestOnEitherWindowEnds)
{
    const Layout layout{{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, 0};
    UseLayout(layout);
    const struct {
        const char* name;
        std::size_t monitor;
        bool key;
    } cases[] = {
        {"a key typed into the cover", 1, true},
        {"a close request to the scene's window", 0, false},
        {"a close request to the cover", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program program({"/s"}, Env());
        ASSERT_EQ(FaultsWithin(layout, 15s), "") << "the scene did not start as it should";
        const Window window = WindowOn(program.pid(), layout.outputs[c.monitor]);
        ASSERT_NE(window, 0u);
        if (c.key) {
            server_->Run("xdotool windowfocus --sync " + std::to_string(window) + " key a");
        } else {
            ASSERT_TRUE(hv::test::SendCloseRequest(x_, window));
        }
        int exitCode = -1;
        ASSERT_TRUE(program.Wait(3s, exitCode)) << "the scene did not end";
        EXPECT_EQ(exitCode, 0);
    }
}

} // namespace
