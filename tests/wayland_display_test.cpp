// The full-screen scene in a Wayland session (HV_NEEDS_DISPLAY): headless sway, Mutter and KWin with two outputs, the scene on the first, the other covered, input ending it, no idle inhibitor; the covers under XWayland.
#include <gtest/gtest.h>

#include "helpers/display_test.h"
#include "helpers/wayland_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using hv::test::Compositor;
using hv::test::WaylandSession;

constexpr int kFirstW = 1920, kFirstH = 1080;
constexpr int kSecondW = 1280, kSecondH = 720;

// A screenshot of one output, 8-bit red, green, blue.
struct Shot {
    int w = 0, h = 0;
    std::string rgb;

    bool ok() const { return w > 0 && h > 0 && rgb.size() == static_cast<std::size_t>(w) * h * 3; }
    int Brightness(int x, int y) const
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(rgb.data()) + (static_cast<std::size_t>(y) * w + x) * 3;
        return p[0] + p[1] + p[2];
    }
    // Pixels that are not black.
    long Lit() const
    {
        long n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) n += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
        return n;
    }
    bool IsDesktop(int x, int y) const
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(rgb.data()) + (static_cast<std::size_t>(y) * w + x) * 3;
        return p[0] == kDesktop[0] && p[1] == kDesktop[1] && p[2] == kDesktop[2];
    }
    // Pixels of the desktop's own colour.
    long Desktop() const
    {
        long n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += IsDesktop(x, y);
        return n;
    }

    static constexpr std::uint8_t kDesktop[3] = {0x30, 0x60, 0xa0}; // sway's background in the sessions
};

// A compositor's session with two outputs side by side (1920 x 1080 at the
// left, 1280 x 720 to its right) and XWayland, and the program's settings
// (music off) in a folder of the session's user.
class InSession : public ::testing::Test {
protected:
    // False when the session cannot be had: skipped_ says why, or the test failed.
    bool StartSession(Compositor which)
    {
        skipped_ = WaylandSession::Unavailable(which);
        if (!skipped_.empty()) return false;
        session_ = std::make_unique<WaylandSession>(
            which, std::vector<hv::test::OutputSize>{{kFirstW, kFirstH}, {kSecondW, kSecondH}});
        if (!session_->ok()) {
            ADD_FAILURE() << session_->failure();
            return false;
        }
        const std::string config = session_->folder() + "/config", settings = config + "/Hollyvane Christmas 2019";
        ::mkdir(config.c_str(), 0755);
        ::mkdir(settings.c_str(), 0755);
        WriteFile(settings + "/Settings.pref", SettingsBytes("[Music]\nA = 0\nV = 50"));
        for (const std::string& path : {config, settings, settings + "/Settings.pref"}) {
            if (::chown(path.c_str(), session_->uid(), session_->gid()) != 0) ADD_FAILURE() << "chown " << path;
        }
        return true;
    }

    // /s in the session (DISPLAY left out without withX11); when traced, the
    // program's Wayland requests and events are written to Trace().
    std::unique_ptr<Program> StartScene(bool withX11, const std::map<std::string, std::string>& extra = {},
                                        bool traced = false)
    {
        std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", session_->folder() + "/config"},
                                                  {"SDL_AUDIODRIVER", "dummy"}};
        env.insert(extra.begin(), extra.end());
        std::vector<std::string> launcher = session_->Launcher(withX11);
        if (traced) {
            launcher.insert(launcher.end(),
                            {"WAYLAND_DEBUG=client", "sh", "-c", "exec \"$0\" \"$@\" 2>'" + Trace() + "'"});
        }
        return std::make_unique<Program>(std::vector<std::string>{"/s"}, env, -1, launcher);
    }

    std::string Trace() const { return session_->folder() + "/wayland.trace"; }

    // The lines of the trace that hold text.
    std::vector<std::string> Traced(const std::string& text) const
    {
        std::istringstream lines(ReadFile(Trace()));
        std::vector<std::string> found;
        for (std::string line; std::getline(lines, line);) {
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }

    // The outputs that the program's windows asked to be full screen on.
    std::set<std::string> FullScreenOutputs() const
    {
        std::set<std::string> outputs;
        for (const std::string& line : Traced(".set_fullscreen(")) {
            const std::size_t from = line.find(".set_fullscreen(") + 16;
            outputs.insert(line.substr(from, line.find(')', from) - from));
        }
        return outputs;
    }

    // The trace of a scene that opened on both outputs, showed no pointer
    // and asked nothing to keep the display awake.
    void ExpectTracedSceneOnBothOutputs() const
    {
        EXPECT_EQ(FullScreenOutputs().size(), 2u) << "not one full-screen window on each output";
        for (const std::string& line : Traced(".set_cursor(")) {
            EXPECT_NE(line.find(", nil,"), std::string::npos) << "a pointer image shown: " << line;
        }
        EXPECT_TRUE(Traced(".create_inhibitor(").empty()) << "an idle inhibitor was made";
    }

    static void ExpectEndsWithCodeZero(Program& program, const char* what)
    {
        int exitCode = -1;
        ASSERT_TRUE(program.Wait(5s, exitCode)) << what << " did not end the scene";
        EXPECT_EQ(exitCode, 0);
    }

    std::string skipped_;
    std::unique_ptr<WaylandSession> session_;
};

// sway 1.7 headless: HEADLESS-1 and HEADLESS-2, the desktop blue.
class SwayTwoOutputs : public InSession {
protected:
    void SetUp() override
    {
        if (std::system("command -v grim >/dev/null && command -v wtype >/dev/null && command -v jq >/dev/null") != 0) {
            GTEST_SKIP() << "grim, wtype and jq are not installed (Debian: grim wtype jq)";
        }
        if (!StartSession(Compositor::Sway) && !skipped_.empty()) GTEST_SKIP() << skipped_;
    }

    Shot Screenshot(const std::string& output)
    {
        const std::string png = session_->folder() + "/" + output + ".png", raw = session_->folder() + "/shot.rgb";
        Shot shot;
        if (session_->Run("grim -o " + output + " '" + png + "' 2>/dev/null") != 0) return shot;
        std::istringstream size(Output("identify -format '%w %h' '" + png + "'"));
        size >> shot.w >> shot.h;
        if (std::system(("convert '" + png + "' -depth 8 rgb:'" + raw + "'").c_str()) != 0) return shot;
        shot.rgb = ReadFile(raw);
        return shot;
    }

    static std::string Output(const std::string& command)
    {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            ::pclose(pipe);
        }
        return out;
    }

    // The room shows on the first output: its wall lit in the middle.
    bool WaitForScene(Program& program)
    {
        for (int i = 0; i < 150 && program.running(); ++i) {
            const Shot shot = Screenshot("HEADLESS-1");
            if (shot.ok() && shot.Brightness(shot.w / 2, shot.h / 2) > 60 && !shot.IsDesktop(shot.w / 2, shot.h / 2)) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The program's windows that sway manages, one line each: the output,
    // the shell (xdg_shell is Wayland's own, xwayland an X11 window), the
    // full-screen mode (1: its output's), whether it inhibits idle, and the
    // application's idle inhibitor ("none").
    std::vector<std::string> Views(int pid) const
    {
        const std::string query = "swaymsg -t get_tree -r | jq -r '.nodes[] | select(.type == \"output\") | .name as $o"
                                  " | .. | objects | select(.pid? == " +
                                  std::to_string(pid) +
                                  ") | \"\\($o) \\(.shell) \\(.fullscreen_mode) \\(.inhibit_idle)"
                                  " \\(.idle_inhibitors.application)\"'";
        std::istringstream lines(session_->Output(query));
        std::vector<std::string> views;
        for (std::string line; std::getline(lines, line);) views.push_back(line);
        return views;
    }

    // The room lit on the first output, the second all black, the scene
    // still running.
    void ExpectSceneOnTheFirstOutputOnly(Program& program)
    {
        ASSERT_TRUE(WaitForScene(program)) << "no room on the first output";
        std::this_thread::sleep_for(300ms);
        const Shot first = Screenshot("HEADLESS-1"), second = Screenshot("HEADLESS-2");
        ASSERT_TRUE(first.ok() && second.ok());
        EXPECT_EQ(first.w, kFirstW);
        EXPECT_GT(first.Lit(), long{kFirstW} * kFirstH / 3) << "the room on the first output";
        EXPECT_EQ(first.Desktop(), 0L) << "the desktop shows on the first output";
        EXPECT_EQ(second.w, kSecondW);
        EXPECT_EQ(second.Lit(), 0L) << "the second output is not all black";
        EXPECT_TRUE(program.running());
    }

    void ExpectAKeyEnds(Program& program)
    {
        // wtype's virtual keyboard loses the keys typed in its first second.
        EXPECT_EQ(session_->Run("wtype -s 1500 -k space"), 0);
        ExpectEndsWithCodeZero(program, "a key");
    }
};

// A Wayland session with XWayland (DISPLAY set beside WAYLAND_DISPLAY) and
// one without, on the software renderer and on an accelerated one: the scene
// opens on Wayland itself every way, full screen on the first output, the
// second covered by a window of its own full screen there; none of them asks
// the compositor to keep the display awake.
struct SessionCase {
    const char* name;
    bool withX11;
    const char* renderer; // SDL_RENDER_DRIVER: "" for the program's own choice (the software renderer here)
};

class SwayScene : public SwayTwoOutputs, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SwayScene, OnTheFirstOutputTheOtherBlackAKeyEnds)
{
    std::map<std::string, std::string> env;
    if (*GetParam().renderer) env["SDL_RENDER_DRIVER"] = GetParam().renderer;
    std::unique_ptr<Program> program = StartScene(GetParam().withX11, env);
    ExpectSceneOnTheFirstOutputOnly(*program);
    const std::vector<std::string> views = Views(program->pid());
    EXPECT_EQ(views,
              (std::vector<std::string>{"HEADLESS-1 xdg_shell 1 false none", "HEADLESS-2 xdg_shell 1 false none"}));
    ExpectAKeyEnds(*program);
}

// The accelerated renderer is OpenGL on Mesa's software rasteriser here.
INSTANTIATE_TEST_SUITE_P(Sessions, SwayScene,
                         ::testing::Values(SessionCase{"WithXWayland", true, ""},
                                           SessionCase{"WithoutDisplay", false, ""},
                                           SessionCase{"WithoutDisplayAccelerated", false, "opengl"}),
                         [](const ::testing::TestParamInfo<SessionCase>& param) { return param.param.name; });

// The compositor's close request to the cover on the second output, or a key
// typed there (the keyboard's focus moved to the cover, as a click would),
// ends the scene with code 0, as on the scene's own window.
TEST_F(SwayTwoOutputs, ACloseRequestOrAKeyOnTheCoverEnds)
{
    for (const char* command : {"kill", "focus"}) {
        SCOPED_TRACE(command);
        std::unique_ptr<Program> program = StartScene(false);
        ASSERT_TRUE(WaitForScene(*program)) << "no room on the first output";
        const std::string cover = "'[pid=" + std::to_string(program->pid()) + " workspace=\"^2$\"]'";
        EXPECT_EQ(session_->Run("swaymsg -q " + cover + " " + command), 0);
        if (std::string(command) == "kill") {
            ExpectEndsWithCodeZero(*program, "the close request");
        } else {
            const std::string focused = session_->Output(
                "swaymsg -t get_tree -r | jq -r '.nodes[] | select(.type == \"output\") | .name as $o | .. | objects"
                " | select(.focused? == true and .pid? != null) | $o'");
            EXPECT_EQ(focused, "HEADLESS-2\n") << "the keyboard's focus is not on the cover";
            ExpectAKeyEnds(*program);
        }
    }
}

// The compositor going away (the session's end, a crash) ends the scene with
// code 0, with XWayland gone too or without one.
TEST_F(SwayTwoOutputs, TheCompositorsEndEndsTheScene)
{
    for (const bool withX11 : {false, true}) {
        SCOPED_TRACE(withX11 ? "with XWayland" : "without DISPLAY");
        if (!session_) {
            ASSERT_TRUE(StartSession(Compositor::Sway));
        }
        std::unique_ptr<Program> program = StartScene(withX11);
        ASSERT_TRUE(WaitForScene(*program)) << "no room on the first output";
        session_.reset();
        ExpectEndsWithCodeZero(*program, "the compositor's end");
    }
}

// Where no Wayland display opens (the compositor named is not there) the
// scene opens on X11, XWayland here: its cover is a window that sway does
// not manage, which shows on the second output where it lies, instead of a
// window that sway tiles on the output in focus.
TEST_F(SwayTwoOutputs, OnXWaylandTheCoverLiesOnTheSecondOutput)
{
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "SDL_VIDEODRIVER=x11" : "WAYLAND_DISPLAY names no compositor");
        std::vector<std::string> launcher = session_->Launcher(true);
        if (!named) launcher.push_back("WAYLAND_DISPLAY=no-such-compositor");
        std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", session_->folder() + "/config"},
                                                  {"SDL_AUDIODRIVER", "dummy"}};
        if (named) env["SDL_VIDEODRIVER"] = "x11";
        Program program({"/s"}, env, -1, launcher);
        ExpectSceneOnTheFirstOutputOnly(program);
        EXPECT_EQ(Views(program.pid()), std::vector<std::string>{"HEADLESS-1 xwayland 1 false none"});
        ExpectAKeyEnds(program);
    }
}

// Mutter 43 headless, two virtual monitors, XWayland on. No tool here takes
// a screenshot of it; its remote-desktop interface gives the keys and the
// pointer (tools/mutter_input.py).
class MutterTwoMonitors : public InSession {
protected:
    void SetUp() override
    {
        if (std::system("/usr/bin/python3 -c 'import gi' 2>/dev/null") != 0) {
            GTEST_SKIP() << "python3-gi is not installed: no input can be given to Mutter";
        }
        if (!StartSession(Compositor::Mutter) && !skipped_.empty()) GTEST_SKIP() << skipped_;
    }

    int Input(const std::string& actions) const
    {
        return session_->Run("/usr/bin/python3 " HV_SOURCE_DIR "/tools/mutter_input.py " + actions);
    }
};

// On Mutter's Wayland the scene and the cover ask for full screen each on
// its own monitor, the pointer shows no image over them, and a key or the
// pointer moved ends the scene with code 0. (The remote desktop's pointer
// reaches a window with its first event: a button alone never arrives.)
TEST_F(MutterTwoMonitors, OnWaylandInputEnds)
{
    for (const char* touch : {"key", "motion 8 5"}) {
        SCOPED_TRACE(touch);
        std::unique_ptr<Program> program = StartScene(true, {}, true);
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(program->running()) << "the scene did not open, or ended by itself";
        EXPECT_EQ(Input(touch), 0);
        ExpectEndsWithCodeZero(*program, touch);
        ExpectTracedSceneOnBothOutputs();
        if (touch[0] == 'm') {
            EXPECT_FALSE(Traced(".set_cursor(").empty()) << "the pointer never came over the scene";
        }
    }
}

// On Mutter's XWayland (the X11 driver named) the scene's window fills the
// first monitor and the cover the second, where they lie on the X screen.
TEST_F(MutterTwoMonitors, OnXWaylandEachWindowOnItsMonitor)
{
    std::unique_ptr<Program> program = StartScene(true, {{"SDL_VIDEODRIVER", "x11"}});
    const std::string query = "for w in $(xdotool search --onlyvisible --pid " + std::to_string(program->pid()) +
                              "); do xwininfo -id $w | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ "
                              "{y=$4} /Width/ {w=$2} /Height/ {h=$2} END {print x\",\"y\" \"w\"x\"h}'; done | sort";
    const std::string wanted = "0,0 1920x1080\n1920,0 1280x720\n";
    std::string places;
    for (int i = 0; i < 100 && program->running() && places != wanted; ++i) {
        std::this_thread::sleep_for(100ms);
        places = session_->Output(query);
    }
    EXPECT_EQ(places, wanted);
    EXPECT_EQ(Input("key"), 0);
    ExpectEndsWithCodeZero(*program, "a key");
}

// KWin 5.27 with two virtual outputs (both 1920 x 1080: its virtual backend
// makes them alike), which offers the idle-inhibit protocol: the scene and the
// cover ask for full screen each on its own output, and nothing is inhibited.
// No tool here takes a screenshot of KWin or gives it input; SIGTERM ends it.
TEST_F(InSession, OnKWinFullScreenOnBothOutputsNoInhibitor)
{
    if (!StartSession(Compositor::KWin)) {
        if (!skipped_.empty()) GTEST_SKIP() << skipped_;
        return;
    }
    std::unique_ptr<Program> program = StartScene(true, {}, true);
    for (int i = 0; i < 50 && program->running() && FullScreenOutputs().size() < 2; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(program->running()) << "the scene did not open, or ended by itself";
    EXPECT_FALSE(Traced("zwp_idle_inhibit_manager_v1").empty()) << "KWin offers no idle inhibitor to refuse";
    program->Signal(SIGTERM);
    ExpectEndsWithCodeZero(*program, "SIGTERM");
    ExpectTracedSceneOnBothOutputs();
}

} // namespace
