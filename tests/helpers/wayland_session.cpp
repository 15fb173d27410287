// Test helper: a Wayland compositor run headless in a private mount and network namespace, as a desktop session of its own.
#include "helpers/wayland_session.h"

#include "helpers/xvfb.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sstream>
#include <thread>

namespace hv::test {

namespace {

using namespace std::chrono_literals;

// Mutter and KWin are told this socket name on their command line, so WaitForSocket knows in
// advance which file to look for. Sway gets no name and reports the one it uses through its
// environment listing.
constexpr const char* kSocket = "hv-wayland";

// Wraps a word in single quotes so that a shell takes it literally. A quote inside closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The name goes into the shell command unquoted, so pass plain program names only.
bool Installed(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether a private mount and network namespace can be made here (a
// container may forbid it even to root).
std::string NamespaceRefused()
{
    // unshare changes the process that calls it, so a forked child tries it and the test keeps its
    // own namespaces. The child's errno is not visible here, so it comes back through the pipe,
    // with 0 for success.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int error = ::unshare(CLONE_NEWNS | CLONE_NEWNET) == 0 ? 0 : errno;
        if (::write(pipeEnds[1], &error, sizeof error) != sizeof error) ::_exit(1);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // Stays the answer if the child ends without writing a whole int, so silence counts as a
    // refusal.
    int error = EINVAL;
    if (pid < 0 || ::read(pipeEnds[0], &error, sizeof error) != sizeof error) error = pid < 0 ? errno : EINVAL;
    ::close(pipeEnds[0]);
    // Reaps the child, which would otherwise stay a zombie for the rest of the test run.
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return error == 0 ? "" : std::strerror(error);
}

// Waits up to timeout for a condition, looking every 50 ms.
template <typename Condition>
bool WaitUntil(std::chrono::milliseconds timeout, Condition condition)
{
    // The steady clock keeps the timeout right even if the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it is looked at at least once, and once more
    // after the last sleep. Time spent inside the condition is not cut short, so a slow one can
    // run past the timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The first entry of a folder whose name starts with prefix, as a full path.
std::string EntryStartingWith(const std::string& folder, const std::string& prefix)
{
    // Stays empty when the folder cannot be opened or nothing matches. "First" means the order
    // readdir gives, which is not sorted.
    std::string found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
                found = folder + "/" + entry->d_name;
                break;
            }
        }
        ::closedir(dir);
    }
    return found;
}

// The value of NAME=value in the lines of an environment listing.
std::string Variable(const std::string& listing, const std::string& name)
{
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // Matching from position 0 with the "=" included keeps DISPLAY from matching a
        // WAYLAND_DISPLAY line. For SWAYSOCK the value starts at 8 + 1 = 9. A variable that is
        // missing and one that is set but empty both give "".
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    }
    return "";
}

std::string Size(const OutputSize& o)
{
    return std::to_string(o.w) + "x" + std::to_string(o.h);
}

} // namespace

// The name is used in messages and also as the program Unavailable looks up, so it has to be the
// executable's name.
const char* CompositorName(Compositor which)
{
    switch (which) {
    case Compositor::Sway:
        return "sway";
    case Compositor::Mutter:
        return "mutter";
    case Compositor::KWin:
        return "kwin_wayland";
    }
    return "";
}

// Checks run from the cheapest to the fork in NamespaceRefused, and the first failure gives the
// reason. Root comes first because the namespace trial depends on it.
std::string WaylandSession::Unavailable(Compositor which)
{
    if (::geteuid() != 0) {
        return "a compositor's session runs in a private mount and network namespace, which needs root, and "
               "this is not root";
    }
    // Launcher needs nsenter and setpriv for every compositor. Only Mutter and KWin are started
    // through dbus-run-session; sway is run directly.
    if (!Installed(CompositorName(which)) || !Installed("nsenter") || !Installed("setpriv") ||
        (which != Compositor::Sway && !Installed("dbus-run-session"))) {
        return std::string(CompositorName(which)) + " is not installed (Debian: sway mutter kwin-wayland dbus "
                                                    "util-linux)";
    }
    if (::getpwnam("nobody") == nullptr) return "there is no user \"nobody\" to run the compositor as";
    const std::string refused = NamespaceRefused();
    if (!refused.empty()) return "a private mount and network namespace cannot be made here: " + refused;
    return "";
}

// Does not throw on failure: ok() turns false and failure() tells why. When it returns with ok()
// true, the compositor is up and env() is complete.
WaylandSession::WaylandSession(Compositor which, const std::vector<OutputSize>& outputs, bool xwayland, bool lockScreen)
    : which_(which), outputs_(static_cast<int>(outputs.size()))
{
    // mkdtemp writes the final name into this array, so it must be writable and not a string
    // literal.
    char pattern[] = "/tmp/hvtest.XXXXXX";
    const char* made = ::mkdtemp(pattern);
    // At least one output is required: StartKWin reads outputs[0].
    if (!made || outputs.empty()) {
        problem_ = "no folder for the session";
        return;
    }
    // Without such an account the ids keep their defaults from the class.
    if (const passwd* user = ::getpwnam("nobody")) {
        uid_ = static_cast<int>(user->pw_uid);
        gid_ = static_cast<int>(user->pw_gid);
    }
    root_ = made;
    runtime_ = root_ + "/runtime";
    log_ = root_ + "/compositor.log";
    ::chmod(root_.c_str(), 0755);
    // These folders are made by root, so they are handed to the session's user, who could not
    // write there otherwise. The runtime folder is closed to other users.
    for (const char* sub : {"/runtime", "/home", "/user"}) {
        const std::string path = root_ + sub;
        ::mkdir(path.c_str(), std::strcmp(sub, "/runtime") == 0 ? 0700 : 0755);
        if (::chown(path.c_str(), static_cast<uid_t>(uid_), static_cast<gid_t>(gid_)) != 0) problem_ = "chown";
    }
    // Must be filled before a Start method runs, because Spawn copies env_ into the compositor's
    // environment.
    env_ = {{"XDG_RUNTIME_DIR", runtime_}, {"HOME", root_ + "/home"}};
    switch (which) {
    case Compositor::Sway:
        ok_ = StartSway(outputs, xwayland);
        break;
    case Compositor::Mutter:
        ok_ = StartMutter(outputs, xwayland);
        break;
    case Compositor::KWin:
        ok_ = StartKWin(outputs, xwayland, lockScreen);
        break;
    }
    // A compositor that came up only halfway is ended at once. The folder stays until the
    // destructor, so failure() can still read the log.
    if (!ok_) Stop();
}

// The processes are stopped before their folder is removed, so they cannot write into it during
// the removal.
WaylandSession::~WaylandSession()
{
    Stop();
    // Keeps rm -rf to folders made from the constructor's pattern; an empty root_ does not match.
    if (root_.rfind("/tmp/hvtest.", 0) == 0) {
        const int ignored = std::system(("rm -rf " + Quoted(root_)).c_str());
        (void)ignored;
    }
}

std::string WaylandSession::failure() const
{
    std::string log = ReadFile(log_);
    // Keeps the last 3000 bytes, where the reason for a failed start is likeliest: a 5000-byte log
    // is shown from offset 2000.
    if (log.size() > 3000) log = "..." + log.substr(log.size() - 3000);
    return std::string(CompositorName(which_)) + " did not start: " + problem_ + "; its log:\n" + log;
}

// True means only that the fork worked. A failed mount, user change or exec shows up later as an
// ended process (exit code 125, 126 or 127), which callers notice through Ended().
bool WaylandSession::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& vars)
{
    // Everything the child needs is made before the fork.
    std::vector<std::string> args = argv, environment = vars;
    // The child gets exactly this list and inherits nothing from the test, so the caller's own
    // DISPLAY or WAYLAND_DISPLAY cannot reach the compositor.
    environment.push_back("PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    environment.push_back("LANG=C.UTF-8");
    for (const auto& [key, value] : env_) environment.push_back(key + "=" + value);
    std::vector<char*> argp, envp;
    // argp and envp point into these strings, so neither vector may change from here until the
    // exec.
    for (std::string& a : args) argp.push_back(a.data());
    for (std::string& e : environment) envp.push_back(e.data());
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string lock = "/tmp/.X0-lock";
    const uid_t uid = static_cast<uid_t>(uid_);
    const gid_t gid = static_cast<gid_t>(gid_);
    // Opened while still root, since the session's user may not create files in root_. The
    // descriptor closes on exec, but its dup2 copies as stdout and stderr stay open.
    const int logFd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = ::fork();
    if (pid_ == 0) {
        // The namespace: /tmp a fresh tmpfs, the test's folder bound again at
        // its own path (through the working folder, which still names it
        // once the tmpfs hides it).
        if (::setsid() < 0 || ::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || ::chdir(root_.c_str()) != 0 ||
            ::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0 ||
            ::mkdir(root_.c_str(), 0755) != 0 || ::mount(".", root_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::chdir(root_.c_str()) != 0) {
            ::_exit(125);
        }
        ::mkdir("/tmp/.X11-unix", 01777);
        ::chmod("/tmp/.X11-unix", 01777);
        // :0 stays free, as on a machine where a display server holds it.
        const int lockFd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0444);
        if (lockFd >= 0) {
            char pid[16];
            // The X lock format: the pid right-aligned in ten columns and a newline, 11 bytes in
            // all. The pid is this process's own and exec keeps it, so the lock names a live
            // process for as long as the session's first process runs.
            const int n = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
            if (::write(lockFd, pid, static_cast<size_t>(n)) != n) ::_exit(125);
            ::close(lockFd);
        }
        if (logFd >= 0) {
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
        }
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        // The order matters: groups and gid can be changed only while still root, so setuid comes
        // last. The mounts above need root too.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
        ::execvpe(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    if (logFd >= 0) ::close(logFd);
    if (pid_ < 0) problem_ = "fork failed";
    return pid_ > 0;
}

// The socket can be seen from outside because the runtime folder is bound at the same path in the
// namespace. The wait also stops when the process ends, so a crash is reported without using up
// the 15 s.
bool WaylandSession::WaitForSocket(const std::string& name)
{
    const std::string socket = runtime_ + "/" + name;
    const bool up = WaitUntil(15s, [&] { return Ended() || FileExists(socket); });
    if (!up) problem_ = "no socket " + socket + " within 15 s";
    // Replaces the timeout message if the process is gone. A socket file left by a dead compositor
    // does not count as up.
    if (Ended()) problem_ = "it ended";
    return up && !Ended();
}

// Sway chooses its socket names itself, so its config has it run env into a file, and the names
// are read from there. swaymsg can be used only after SWAYSOCK is in env_.
bool WaylandSession::StartSway(const std::vector<OutputSize>& outputs, bool xwayland)
{
    const std::string listing = runtime_ + "/session.env";
    std::string config = xwayland ? "xwayland enable\n" : "xwayland disable\n";
    // A desktop that is not black, so that a black output is one covered.
    config += "output * bg #3060a0 solid_color\n";
    // Left edge of the next output: widths 1920 and 1280 give positions 0 and 1920.
    int x = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        config += "output HEADLESS-" + std::to_string(i + 1) + " mode " + Size(outputs[i]) + " position " +
                  std::to_string(x) + " 0\n";
        x += outputs[i].w;
        // The headless backend starts with one output; the others are made.
        if (i > 0) config += "exec swaymsg create_output\n";
    }
    // The listing is in the runtime folder because sway's child runs as the session's user, who
    // can write there but not in root_.
    config += "exec env > " + listing + "\n";
    WriteFile(root_ + "/sway.conf", config);
    // The headless backend and pixman's software rendering let it run without a screen or a GPU,
    // and it may start without input devices.
    if (!Spawn({"sway", "-c", root_ + "/sway.conf"}, {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                                      "WLR_RENDERER=pixman", "XDG_CURRENT_DESKTOP=sway"})) {
        return false;
    }
    // Waits for the variable and not for the file, since the shell creates the file empty before
    // env writes to it.
    const bool listed = WaitUntil(15s, [&] { return Ended() || Variable(ReadFile(listing), "SWAYSOCK") != ""; });
    const std::string vars = ReadFile(listing);
    // The wait also succeeds when sway ends, so the variable itself is checked again.
    if (!listed || Variable(vars, "SWAYSOCK").empty()) {
        problem_ = "it wrote no environment";
        return false;
    }
    for (const char* name : {"WAYLAND_DISPLAY", "SWAYSOCK", "DISPLAY"}) {
        const std::string value = Variable(vars, name);
        // A variable sway did not set is left out of env_, which the DISPLAY check below relies
        // on.
        if (!value.empty()) env_[name] = value;
    }
    env_["XDG_CURRENT_DESKTOP"] = "sway";
    // Every output made and configured.
    const std::string count = "swaymsg -t get_outputs -r | grep -c '\"name\": \"HEADLESS-'";
    // The outputs are made by separate swaymsg processes, so they may appear after the listing. No
    // answer counts as 0, which cannot match because there is at least one output.
    if (!WaitUntil(10s, [&] { return std::atoi(Output(count).c_str()) == outputs_; })) {
        problem_ = "its outputs are not " + std::to_string(outputs_);
        return false;
    }
    if (xwayland && env_.count("DISPLAY") == 0) {
        problem_ = "it started no XWayland";
        return false;
    }
    return true;
}

// Reports nothing itself: what was found goes into env_, and the caller checks for the keys it
// needs.
void WaylandSession::FindXWayland(const std::string& authPrefix, bool authNeeded)
{
    // The X sockets in the namespace's /tmp are the compositor's XWayland's:
    // the first is the one for applications (Mutter keeps a second for its
    // own services).
    std::string display, auth;
    WaitUntil(15s, [&] {
        // Listed from inside, because the namespace has a /tmp of its own. X11 variables are left
        // out as they are not known yet.
        std::istringstream names(Output("ls /tmp/.X11-unix 2>/dev/null", false));
        std::string name;
        int lowest = -1;
        while (names >> name) {
            if (name.size() < 2 || name[0] != 'X') continue;
            const int number = std::atoi(name.c_str() + 1);
            // With X1 and X2 present the lowest is 1, so the display is ":1".
            if (lowest < 0 || number < lowest) lowest = number;
        }
        display = lowest < 0 ? "" : ":" + std::to_string(lowest);
        auth = EntryStartingWith(runtime_, authPrefix);
        return !display.empty() && (!authNeeded || !auth.empty());
    });
    if (!display.empty()) env_["DISPLAY"] = display;
    if (!auth.empty()) env_["XAUTHORITY"] = auth;
}

bool WaylandSession::StartMutter(const std::vector<OutputSize>& outputs, bool xwayland)
{
    // dbus-run-session gives the shell the bus address, which is saved before exec puts Mutter in
    // the shell's place. So the file is complete by the time the Wayland socket appears. printf
    // adds no newline that would end up in the value.
    std::string command = "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > " + Quoted(runtime_ + "/bus.address") +
                          "; exec mutter --headless --wayland --wayland-display " + kSocket;
    for (const OutputSize& o : outputs) command += " --virtual-monitor " + Size(o);
    if (!xwayland) command += " --no-x11";
    if (!Spawn({"dbus-run-session", "--", "sh", "-c", command}, {"XDG_CURRENT_DESKTOP=GNOME"}) ||
        !WaitForSocket(kSocket)) {
        return false;
    }
    env_["WAYLAND_DISPLAY"] = kSocket;
    env_["XDG_CURRENT_DESKTOP"] = "GNOME";
    env_["DBUS_SESSION_BUS_ADDRESS"] = ReadFile(runtime_ + "/bus.address");
    if (!xwayland) return true;
    FindXWayland(".mutter-Xwaylandauth.", true);
    // Both are required here, as a client needs the authority file to be let in.
    if (env_.count("DISPLAY") == 0 || env_.count("XAUTHORITY") == 0) {
        problem_ = "its XWayland did not start";
        return false;
    }
    return true;
}

// Follows the same steps as StartMutter, from a private copy of the binary and with one size for
// all outputs: 800x600 and 1024x768 asked for give two of 800x600.
bool WaylandSession::StartKWin(const std::vector<OutputSize>& outputs, bool xwayland, bool lockScreen)
{
    // The installed binary carries a file capability that cannot be used
    // here; a copy carries none. KWin finds its parts by the name's end.
    const std::string bin = root_ + "/bin";
    ::mkdir(bin.c_str(), 0755);
    if (std::system(("cp /usr/bin/kwin_wayland " + Quoted(bin + "/kwin_wayland")).c_str()) != 0) {
        problem_ = "kwin_wayland could not be copied";
        return false;
    }
    std::string command = "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > " + Quoted(runtime_ + "/bus.address") + "; exec " +
                          Quoted(bin + "/kwin_wayland") + " --virtual --width " + std::to_string(outputs[0].w) +
                          " --height " + std::to_string(outputs[0].h) + " --output-count " +
                          std::to_string(outputs.size()) + " --socket " + kSocket +
                          (lockScreen ? "" : " --no-lockscreen") + " --no-global-shortcuts --no-kactivities";
    if (xwayland) command += " --xwayland";
    if (!Spawn({"dbus-run-session", "--", "sh", "-c", command}, {"KWIN_COMPOSE=Q", "XDG_CURRENT_DESKTOP=KDE"}) ||
        !WaitForSocket(kSocket)) {
        return false;
    }
    env_["WAYLAND_DISPLAY"] = kSocket;
    env_["XDG_CURRENT_DESKTOP"] = "KDE";
    env_["DBUS_SESSION_BUS_ADDRESS"] = ReadFile(runtime_ + "/bus.address");
    if (!xwayland) return true;
    // The authority file is optional here: it is taken if it exists when the display is found, but
    // not waited for.
    FindXWayland("xauth_", false);
    if (env_.count("DISPLAY") == 0) {
        problem_ = "its XWayland did not start";
        return false;
    }
    return true;
}

// The order of the words matters: nsenter needs root, so setpriv changes the user only after the
// namespaces are entered. The list ends in env's assignments, so the next word added is the
// program to run.
std::vector<std::string> WaylandSession::Launcher(bool withX11) const
{
    std::vector<std::string> out = {"nsenter",
                                    "-t",
                                    std::to_string(pid_),
                                    "-m",
                                    "-n",
                                    "--",
                                    "setpriv",
                                    "--reuid=" + std::to_string(uid_),
                                    "--regid=" + std::to_string(gid_),
                                    "--clear-groups",
                                    "--",
                                    "env"};
    // The caller's values are removed first, so a variable the session lacks, such as XAUTHORITY
    // under sway, is unset and not inherited.
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "HOME", "DISPLAY", "XAUTHORITY", "SWAYSOCK",
                             "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE"}) {
        out.insert(out.end(), {"-u", name});
    }
    for (const auto& [key, value] : env_) {
        if (!withX11 && (key == "DISPLAY" || key == "XAUTHORITY")) continue;
        out.push_back(key + "=" + value);
    }
    out.push_back("XDG_SESSION_TYPE=wayland");
    return out;
}

// Quoting happens for the outer shell only: the command reaches the inner sh as one word, so its
// pipes and variables are handled inside the session.
int WaylandSession::Run(const std::string& command, bool withX11) const
{
    std::string full;
    for (const std::string& word : Launcher(withX11)) full += Quoted(word) + " ";
    const int status = std::system((full + "sh -c " + Quoted(command)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status is dropped, so a command that fails without printing looks the same as one with
// nothing to say. The trailing newline is kept.
std::string WaylandSession::Output(const std::string& command, bool withX11) const
{
    std::string full;
    for (const std::string& word : Launcher(withX11)) full += Quoted(word) + " ";
    std::string out;
    if (FILE* pipe = ::popen((full + "sh -c " + Quoted(command)).c_str(), "r")) {
        // Longer lines arrive in pieces of up to 511 characters and are joined again by the
        // appending.
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// Numbers start at 1, matching the names StartSway writes into the config.
std::vector<std::string> WaylandSession::OutputNames() const
{
    std::vector<std::string> names;
    for (int i = 1; i <= outputs_; ++i) names.push_back("HEADLESS-" + std::to_string(i));
    return names;
}

// A child can be reaped only once, so reaped_ remembers it and later calls skip waitpid. Also true
// when nothing was started.
bool WaylandSession::Ended()
{
    if (pid_ > 0 && !reaped_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) reaped_ = true;
    return pid_ <= 0 || reaped_;
}

// May be called twice, by the constructor after a failed start and by the destructor; pid_ is -1
// by then and the second call does nothing.
void WaylandSession::Stop()
{
    if (pid_ <= 0) return;
    // The compositor and all it started (XWayland, the session bus) are its
    // process group; the namespace goes with its last process.
    ::kill(-pid_, SIGTERM);
    // Gives the compositor 3 s to end by itself. SIGKILL then goes to the group even if the leader
    // has ended, as other members may still run.
    WaitUntil(3s, [&] { return Ended(); });
    ::kill(-pid_, SIGKILL);
    // Waits without a limit, but only for a leader that has just been sent SIGKILL.
    if (!reaped_) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

} // namespace hv::test
