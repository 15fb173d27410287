// Test helper: XScreenSaver's real daemon on a virtual display, run as an unprivileged user, with one hack.
#include "helpers/xscreensaver.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hv::test {

namespace {

using namespace std::chrono_literals;

// The account to run as: ourselves, or the unprivileged test account when root.
bool SaverAccount(unsigned& uid, unsigned& gid)
{
    if (::geteuid() != 0) {
        uid = ::geteuid();
        gid = ::getegid();
        return true;
    }
    if (!::getpwnam(kSaverUser)) {
        std::string command = std::string("useradd --system --no-create-home --home-dir /nonexistent "
                                          "--shell /usr/sbin/nologin ") +
                              kSaverUser + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && !::getpwnam(kSaverUser)) return false;
    }
    const struct passwd* account = ::getpwnam(kSaverUser);
    if (!account) return false;
    uid = account->pw_uid;
    gid = account->pw_gid;
    return true;
}

std::string ReadLink(const std::string& path)
{
    char target[4096];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// The parent of a process; 0 when it is gone.
int ParentPid(const std::string& pid)
{
    // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
    const std::string stat = ReadFile("/proc/" + pid + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) return 0;
    return std::atoi(stat.c_str() + close + 4);
}

// The processes started by pid, their children and so on.
std::vector<int> Descendants(int pid)
{
    std::vector<std::pair<int, int>> parents; // (pid, parent pid)
    if (DIR* proc = ::opendir("/proc")) {
        while (const struct dirent* entry = ::readdir(proc)) {
            const int p = std::atoi(entry->d_name);
            if (p <= 0) continue;
            if (const int parent = ParentPid(entry->d_name)) parents.emplace_back(p, parent);
        }
        ::closedir(proc);
    }
    std::vector<int> found{pid};
    for (std::size_t i = 0; i < found.size(); ++i)
        for (const auto& [p, parent] : parents)
            if (parent == found[i]) found.push_back(p);
    found.erase(found.begin());
    return found;
}

} // namespace

XScreenSaverDaemon::XScreenSaverDaemon(const VirtualDisplay& display, const std::string& programsLine,
                                       const std::map<std::string, std::string>& env)
{
    if (!SaverAccount(uid_, gid_)) return;
    const std::string bin = home() + "/bin";
    ::mkdir(bin.c_str(), 0755);
    if (std::system(("cp '" HV_BINARY "' '" + bin + "/hollyvane-christmas'").c_str()) != 0) return;
    // The daemon puts its own hack folder before PATH when it starts a hack, so a copy of the
    // program installed there would run instead of this one: the line names the copy by its path.
    std::string line = programsLine;
    const std::string program = "hollyvane-christmas";
    if (line.compare(0, program.size(), program) == 0) line = bin + "/" + line;
    WriteFile(home() + "/.xscreensaver", "mode: one\n"
                                         "selected: 0\n"
                                         "timeout: 1:00:00\n"
                                         "cycle: 0:00:00\n"
                                         "lock: False\n"
                                         "fade: False\n"
                                         "unfade: False\n"
                                         "splash: False\n"
                                         "dpmsEnabled: False\n"
                                         "programs: " +
                                             line + "\n");
    const std::string owner = std::to_string(uid_) + ":" + std::to_string(gid_);
    if (std::system(("chown -R " + owner + " '" + home() + "'").c_str()) != 0) return;

    for (const auto& [key, value] : env) env_[key] = value.rfind("~/", 0) == 0 ? home() + value.substr(1) : value;
    env_["HOME"] = home();
    env_["DISPLAY"] = display.name();
    env_["PATH"] = bin + ":/usr/local/bin:/usr/bin:/bin";
    pid_ = Spawn({"xscreensaver", "--no-splash", "--verbose"}, home() + "/xscreensaver.log");
    if (pid_ <= 0) return;
    // It answers once it has set up its windows on the display.
    for (int i = 0; i < 100 && !ready_; ++i) {
        ready_ = Command("-version");
        if (!ready_) std::this_thread::sleep_for(100ms);
    }
}

XScreenSaverDaemon::~XScreenSaverDaemon()
{
    if (pid_ <= 0) return;
    // Its helpers (xscreensaver-gfx) and the hack may outlive it.
    const std::vector<int> helpers = Descendants(pid_);
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    for (int pid : helpers) ::kill(pid, SIGKILL);
    for (int pid : HackPids()) ::kill(pid, SIGKILL);
}

int XScreenSaverDaemon::Spawn(const std::vector<std::string>& argv, const std::string& output) const
{
    const int pid = ::fork();
    if (pid != 0) return pid;
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    if (::chdir(home().c_str()) != 0) ::_exit(126);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) ::_exit(126);
    ::clearenv();
    for (const auto& [key, value] : env_) ::setenv(key.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

bool XScreenSaverDaemon::Command(const std::string& argument) const
{
    const int pid = Spawn({"xscreensaver-command", argument}, home() + "/command.log");
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string XScreenSaverDaemon::Log() const
{
    const std::string log = ReadFile(home() + "/xscreensaver.log");
    return log.size() > 4000 ? "..." + log.substr(log.size() - 4000) : log;
}

int XScreenSaverDaemon::HackStarts() const
{
    // xscreensaver-gfx logs each start as: <screen>: forked "<command>" in pid <n> ...
    const std::string log = ReadFile(home() + "/xscreensaver.log");
    const std::string start = "forked \"" + home() + "/bin/hollyvane-christmas";
    int starts = 0;
    for (std::size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1)) ++starts;
    return starts;
}

std::vector<int> XScreenSaverDaemon::HackPids() const
{
    std::vector<std::pair<int, int>> found; // (pid, parent pid)
    const std::string binary = home() + "/bin/hollyvane-christmas";
    DIR* proc = ::opendir("/proc");
    if (!proc) return {};
    while (const struct dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        // A process that has just ended shows its executable as " (deleted)" or not at all.
        if (ReadLink("/proc/" + std::string(entry->d_name) + "/exe") == binary)
            found.emplace_back(pid, ParentPid(entry->d_name));
    }
    ::closedir(proc);
    // A child the hack forked that has not yet started another program (the
    // session bus's helper that libdbus runs while SDL starts) is no hack.
    std::vector<int> pids;
    for (const auto& [pid, parent] : found) {
        const bool forked =
            std::any_of(found.begin(), found.end(), [parent = parent](const auto& f) { return f.first == parent; });
        if (!forked) pids.push_back(pid);
    }
    return pids;
}

} // namespace hv::test
