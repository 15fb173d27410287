// Nobody else can freeze the program through the lock on the settings folder (HV_NEEDS_DISPLAY).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "helpers/display_test.h"
#include "helpers/hosts.h"
#include "helpers/scene_picture.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hv::test::Shell;
using hv::test::Spawned;
using hv::test::WaitFor;

constexpr int kWidth = 1024, kHeight = 768;

// A user made for the test and removed after it.
class TemporaryUser {
public:
    TemporaryUser() : name_("hvlock" + std::to_string(::getpid()))
    {
        if (Shell("useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin " + name_ +
                  " >/dev/null 2>&1") != 0)
            return;
        if (const struct passwd* account = ::getpwnam(name_.c_str())) uid_ = static_cast<int>(account->pw_uid);
    }
    ~TemporaryUser()
    {
        if (uid_ >= 0) Shell("userdel " + name_ + " >/dev/null 2>&1");
    }
    int uid() const { return uid_; }

private:
    std::string name_;
    int uid_ = -1;
};

// The first top-level window titled like the dialog, once it is viewable; 0 when none came.
Window FindDialog(Display* x, int& left, int& top, int& width)
{
    Window found = 0;
    WaitFor(15s, [&] {
        Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x, root, &root, &parent, &children, &count)) return false;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(x, children[i], &name) && name != nullptr) {
                if (std::string(name) == "Hollyvane Christmas" && XGetWindowAttributes(x, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    Window child;
                    XTranslateCoordinates(x, children[i], root, 0, 0, &left, &top, &child);
                    width = attributes.width;
                    found = children[i];
                }
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found != 0;
    });
    // Its gadgets are drawn a moment after it maps.
    if (found) std::this_thread::sleep_for(1s);
    return found;
}

// Who holds the lock on the settings folder while the program runs: another
// user, where his home and configuration folder are open to all (as many
// are) and so the settings folder is if it is not private, or another
// process of the same user (a stuck program). Neither may keep the scene
// from showing or the dialog from answering, and a termination request ends
// both at once.
TEST(SettingsFolderLock, HeldByAnotherUserOrProcessFreezesNothing)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user to hold the lock";
    VirtualDisplay display(kWidth, kHeight);
    ASSERT_TRUE(display.ok());
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    TemporaryUser stranger;
    ASSERT_GE(stranger.uid(), 0) << "useradd failed";

    struct Case {
        const char* holder;
        int uid;
        bool canHold;
    } cases[] = {{"another user", stranger.uid(), false}, {"another process of the user", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        TempDir home;
        ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((home.path() + "/.config").c_str(), 0755), 0);
        const std::string folder = home.path() + "/.config/Hollyvane Christmas 2019";
        const std::string file = folder + "/Settings.pref";
        const std::map<std::string, std::string> env = {{"DISPLAY", display.name()},
                                                        {"HOME", home.path()},
                                                        {"XDG_CONFIG_HOME", home.path() + "/.config"},
                                                        {"SDL_AUDIODRIVER", "dummy"},
                                                        {"NO_AT_BRIDGE", "1"}};
        int code = -1;
        {
            // No switch: start-up makes the settings folder and file, and the program ends.
            Program make({}, env);
            ASSERT_TRUE(make.Wait(10s, code));
        }
        ASSERT_TRUE(FileExists(file));

        Spawned holder({"flock", "--nonblock", folder, "sleep", "120"}, {}, home.path() + "/holder.log", c.uid);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(holder.running(), c.canHold) << "the settings folder is not private";

        // With no file, start-up writes the default one: the scene shows all the same.
        ::unlink(file.c_str());
        {
            Program scene({"/s"}, env);
            std::string what;
            EXPECT_TRUE(WaitFor(15s, [&] { return hv::test::ShowsTheRoom(x, 0, 0, kWidth, kHeight, what); })) << what;
            const auto sent = std::chrono::steady_clock::now();
            scene.Signal(SIGTERM);
            EXPECT_TRUE(scene.Wait(3s, code)) << "/s does not end on SIGTERM";
            EXPECT_EQ(code, 0);
            std::printf("%s: /s ended %lld ms after SIGTERM\n", c.holder,
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - sent)
                                                   .count()));
        }

        // The dialog answers after a change it may not be able to save: Esc, or a termination request.
        WriteFile(file, SettingsBytes("[Music]\nA = 1\nV = 50"));
        for (const char* end : {"Esc", "SIGTERM"}) {
            SCOPED_TRACE(end);
            Program dialog({"/c"}, env);
            int left = 0, top = 0, width = 0;
            ASSERT_NE(FindDialog(x, left, top, width), 0u);
            const double f = width / 250.0; // the client area is 250 units wide
            display.Run("xdotool mousemove " + std::to_string(left + static_cast<int>(28 * f)) + " " +
                        std::to_string(top + static_cast<int>(313 * f)) + " click 1");
            const auto sent = std::chrono::steady_clock::now();
            if (std::string(end) == "Esc") {
                display.Run("xdotool key Escape");
            } else {
                dialog.Signal(SIGTERM);
            }
            EXPECT_TRUE(dialog.Wait(3s, code)) << "/c does not answer " << end;
            EXPECT_EQ(code, 0);
            std::printf("%s: /c ended %lld ms after %s\n", c.holder,
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - sent)
                                                   .count()),
                        end);
        }
    }
    XCloseDisplay(x);
}

} // namespace
