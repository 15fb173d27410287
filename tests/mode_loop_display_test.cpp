// The pace of the modes drawn in a host's window, run for real on a virtual display (HV_NEEDS_DISPLAY).
#include "helpers/display_test.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "helpers/x11_windows.h"

namespace {

constexpr int kHostX = 100, kHostY = 100, kHostW = 400, kHostH = 300;

std::string Hex(Window window)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(window));
    return text;
}

// The host may be gone when the test tidies up.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Counts the drawing requests that reach a window, through the X server's
// damage reports: every request that draws into it is reported on its own,
// so the count follows the frames the program shows there.
class DrawCounter {
public:
    DrawCounter(Display* x, Window window) : x_(x)
    {
        int error = 0;
        if (!XDamageQueryExtension(x_, &eventBase_, &error)) return;
        damage_ = XDamageCreate(x_, window, XDamageReportRawRectangles);
        XSync(x_, False);
    }
    ~DrawCounter()
    {
        if (damage_) XDamageDestroy(x_, damage_);
        XSync(x_, False);
    }
    DrawCounter(const DrawCounter&) = delete;
    DrawCounter& operator=(const DrawCounter&) = delete;

    bool ok() const { return damage_ != 0; }
    // The reports waiting, taken; the number of drawing requests among them.
    long Take()
    {
        long requests = 0;
        while (XPending(x_) > 0) {
            XEvent e;
            XNextEvent(x_, &e);
            if (e.type != eventBase_ + XDamageNotify) continue;
            // A request whose damage is several boxes is reported once per box.
            if (!reinterpret_cast<const XDamageNotifyEvent&>(e).more) ++requests;
        }
        return requests;
    }

private:
    Display* x_;
    int eventBase_ = 0;
    Damage damage_ = 0;
};

// Drawing requests a second into the window over a while, with or without
// the pointer moving over it all the time (some 500 motion events a second,
// as a mouse moved briskly gives).
double DrawsPerSecond(Display* x, Window window, DrawCounter& counter, bool pointerMoving)
{
    counter.Take();
    const auto start = std::chrono::steady_clock::now();
    long requests = 0;
    int step = 0;
    while (std::chrono::steady_clock::now() - start < 3s) {
        if (pointerMoving) {
            for (int i = 0; i < 10; ++i, ++step)
                XWarpPointer(x, None, window, 0, 0, 0, 0, 20 + step % 300, 40 + step % 100);
        }
        XSync(x, False);
        requests += counter.Take();
        std::this_thread::sleep_for(20ms);
    }
    XSync(x, False);
    requests += counter.Take();
    return static_cast<double>(requests) /
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Only the timer paces a mode drawn in a host's window: pointer motion over
// it is handled but brings no frame of its own, which would cost its
// drawing and make the snow, a step a frame, fall faster.
TEST(PaceInAHostsWindow, PointerMotionBringsNoFramesOfItsOwn)
{
    const struct {
        const char* name;
        std::vector<std::string> args; // "HOST" stands for the host window's id
    } modes[] = {
        {"the preview (/p)", {"/p", "HOST"}},
        {"the hack in a window it is given", {"--window-id", "HOST", "--no-music"}},
    };
    VirtualDisplay server(1280, 720);
    ASSERT_TRUE(server.ok());
    Display* x = XOpenDisplay(server.name().c_str());
    ASSERT_NE(x, nullptr);
    XSetErrorHandler(IgnoreXError);
    TempDir home;
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), kHostX, kHostY, kHostW, kHostH, 0, 0, 0);
        XMapWindow(x, host);
        XSync(x, False);
        std::vector<std::string> args = mode.args;
        for (std::string& arg : args) {
            if (arg == "HOST") arg = args[0] == "/p" ? std::to_string(host) : Hex(host);
        }
        Program program(args, {{"DISPLAY", server.name()},
                               {"HOME", home.path()},
                               {"XDG_CONFIG_HOME", home.path()},
                               {"SDL_AUDIODRIVER", "dummy"}});
        // The window it draws in, once it has one and draws there.
        Window drawn = 0;
        for (int i = 0; i < 200 && program.running() && !drawn; ++i) {
            std::this_thread::sleep_for(100ms);
            drawn = hv::test::FirstChild(x, host);
        }
        ASSERT_NE(drawn, 0u) << "no window of the program's in the host's";
        DrawCounter counter(x, drawn);
        ASSERT_TRUE(counter.ok()) << "the server has no damage reports";
        long first = 0;
        for (int i = 0; i < 200 && program.running() && first == 0; ++i) {
            std::this_thread::sleep_for(100ms);
            first = counter.Take();
        }
        ASSERT_GT(first, 0) << "nothing drawn";
        // Start-up's last work (pictures scaled on other threads) out of the way.
        std::this_thread::sleep_for(2s);

        // Quiet, moving, quiet again: the machine's load may change the pace
        // a little over the whole run, the pointer must not.
        const double quietBefore = DrawsPerSecond(x, drawn, counter, false);
        const double moving = DrawsPerSecond(x, drawn, counter, true);
        const double quietAfter = DrawsPerSecond(x, drawn, counter, false);
        const double quiet = (quietBefore + quietAfter) / 2;
        std::printf("%s: %.1f draws a second without pointer motion, %.1f with it, %.1f without again\n", mode.name,
                    quietBefore, moving, quietAfter);
        EXPECT_GT(quiet, 10.0) << "hardly any frames";
        EXPECT_LT(moving, 1.4 * quiet) << moving << " draws a second with the pointer moving, " << quietBefore
                                       << " and " << quietAfter << " without";
        EXPECT_GT(moving, 0.6 * quiet) << moving << " draws a second with the pointer moving, " << quietBefore
                                       << " and " << quietAfter << " without";

        EXPECT_TRUE(program.running());
        program.Signal(SIGTERM);
        int code = -1;
        EXPECT_TRUE(program.Wait(5s, code));
        EXPECT_EQ(code, 0);
        XDestroyWindow(x, host);
        XSync(x, False);
    }
    XCloseDisplay(x);
}

} // namespace
