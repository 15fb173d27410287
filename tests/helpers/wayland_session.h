// Test helper: a Wayland compositor (sway, Mutter or KWin) run headless in a private mount and network namespace, as a desktop session of its own.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace hv::test {

enum class Compositor { Sway, Mutter, KWin };

const char* CompositorName(Compositor which);

struct OutputSize {
    int w = 1920, h = 1080;
};

// A compositor started headless, with its outputs (sway: HEADLESS-1, -2, ...
// side by side from the left; Mutter: virtual monitors side by side; KWin: as
// many virtual outputs, all of the first one's size) and XWayland, stopped
// with everything it started when the object goes.
//
// Each compositor picks its XWayland display number from :0 upwards and
// removes a socket it takes for stale, so it runs in a mount and network
// namespace of its own whose /tmp is a fresh tmpfs (:0 reserved there by a
// lock file) and sees X and Wayland sockets of no other session. It runs as
// the user "nobody" (sway refuses root), with an XDG_RUNTIME_DIR of its own.
// The session's folder (folder()) is the same path inside the namespace and
// outside: programs in the session and the test both read and write there.
// Starting one needs root (the namespace and its mounts); a test skips with
// Unavailable()'s reason when it is not empty.
class WaylandSession {
public:
    // lockScreen: KWin with its screen locker (org.freedesktop.ScreenSaver: Lock, GetActive,
    // SimulateUserActivity); the others have none of their own.
    WaylandSession(Compositor which, const std::vector<OutputSize>& outputs, bool xwayland = true,
                   bool lockScreen = false);
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    // Why this compositor cannot run here (not root, not installed, no
    // namespace, KWin's file capability); empty when it can be tried.
    static std::string Unavailable(Compositor which);

    bool ok() const { return ok_; }
    // What went wrong, with the end of the compositor's log.
    std::string failure() const;

    // The session as its programs see it: WAYLAND_DISPLAY, XDG_RUNTIME_DIR,
    // HOME, DISPLAY (with XWayland), XAUTHORITY (Mutter's and KWin's
    // XWayland), SWAYSOCK (sway), DBUS_SESSION_BUS_ADDRESS (Mutter, KWin).
    const std::map<std::string, std::string>& env() const { return env_; }
    // A folder the session's user may write, for settings and screenshots.
    std::string folder() const { return root_ + "/user"; }
    // The session's user and group ("nobody").
    int uid() const { return uid_; }
    int gid() const { return gid_; }

    // The commands that run a program inside the session's namespaces as its
    // user, with env() (DISPLAY left out when withX11 is false) in place of
    // any of those variables the caller has; the program's own arguments
    // follow them. A Program started with them as its launcher keeps its pid.
    std::vector<std::string> Launcher(bool withX11 = true) const;
    // Runs a shell command inside the session; its exit status (-1 when it
    // did not end normally).
    int Run(const std::string& command, bool withX11 = true) const;
    // The standard output of a shell command run inside the session.
    std::string Output(const std::string& command, bool withX11 = true) const;

    // Sway only: the names of the outputs, in order (HEADLESS-1, ...).
    std::vector<std::string> OutputNames() const;

private:
    bool StartSway(const std::vector<OutputSize>& outputs, bool xwayland);
    bool StartMutter(const std::vector<OutputSize>& outputs, bool xwayland);
    bool StartKWin(const std::vector<OutputSize>& outputs, bool xwayland, bool lockScreen);
    // Forks the namespace's first process, which runs argv with the
    // variables given as the session's user.
    bool Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& vars);
    bool WaitForSocket(const std::string& name);
    // DISPLAY and XAUTHORITY (its file's name starting with authPrefix in
    // the runtime folder) of the compositor's XWayland.
    void FindXWayland(const std::string& authPrefix, bool authNeeded);
    // Whether the namespace's first process has ended (reaped here).
    bool Ended();
    void Stop();

    Compositor which_;
    std::string root_;    // the test's folder, bind-mounted at the same path inside
    std::string runtime_; // XDG_RUNTIME_DIR
    std::string log_;
    std::string problem_;
    std::map<std::string, std::string> env_;
    int pid_ = -1; // the namespace's first process, the leader of its process group
    int outputs_ = 0;
    int uid_ = 65534, gid_ = 65534;
    bool reaped_ = false;
    bool ok_ = false;
};

} // namespace hv::test
