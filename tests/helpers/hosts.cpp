// Test helper: other programs beside the program under test, in process groups of their own; private mounts.
#include "helpers/hosts.h"

#include "helpers/xvfb.h"

#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace hv::test {

using namespace std::chrono_literals;

// Starts helper programs in process groups of their own, runs shell commands, searches /proc and
// sets up private mounts for the tests. Spawned forks in its constructor and kills the group in
// its destructor; running() collects the exit status, and Wait polls it through WaitFor.
// SoundServer combines these parts: it spawns the server, then polls it with Shell. PrivateMounts
// changes the calling process itself, so it has to run before any program that should see those
// mounts.
Spawned::Spawned(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& logFile, int runAsUser)
{
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::setpgid(0, 0);
    for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
        ::dup2(log, 1);
        ::dup2(log, 2);
    }
    if (runAsUser >= 0) {
        const auto id = static_cast<uid_t>(runAsUser);
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(126);
    }
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

Spawned::~Spawned()
{
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    if (!reaped_) ::waitpid(pid_, nullptr, 0);
}

// waitpid can collect a child only once, so reaped_ remembers it; a later call must not ask again
// for an id the kernel may have reused.
bool Spawned::running()
{
    if (reaped_ || pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

bool Spawned::Wait(std::chrono::milliseconds timeout)
{
    return WaitFor(timeout, [this] { return !running(); });
}

namespace {

std::string WithEnvironment(const std::string& command, const std::map<std::string, std::string>& env)
{
    std::string line = "env";
    for (const auto& [key, value] : env) line += " '" + key + "=" + value + "'";
    // Each single quote in command closes the quoted string, adds an escaped quote and opens it
    // again, so a'b becomes 'a'\''b' and reaches the inner sh unchanged.
    return line + " sh -c '" + [&] {
        std::string quoted;
        for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted;
    }() + "'";
}

} // namespace

int Shell(const std::string& command, const std::map<std::string, std::string>& env)
{
    const int status = std::system(WithEnvironment(command, env).c_str());
    // A command ending with exit 3 gives 3; a shell that was killed by a signal or could not be
    // started gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellOutput(const std::string& command, const std::map<std::string, std::string>& env)
{
    std::string out;
    FILE* pipe = ::popen(WithEnvironment(command, env).c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

namespace {

// The parent and the state of a process from /proc/<pid>/stat; false when it is gone.
bool ProcessStat(int pid, int& parent, char& state)
{
    // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The last ')' is taken because the name may hold one too. In "42 (sh) S 7 ..." the state S is
    // two characters after it and the parent 7 starts four after it, where atoi stops at the next
    // space.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) return false;
    state = stat[close + 2];
    parent = std::atoi(stat.c_str() + close + 4);
    return true;
}

std::string ExecutableOf(int pid)
{
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // process that is gone gives an empty string, which matches no resolved path.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

} // namespace

std::vector<int> ProgramsUnder(int ancestor, const std::string& path)
{
    std::vector<int> found;
    // The exe links in /proc hold resolved paths, so path is resolved too before they are
    // compared.
    char* binary = ::realpath(path.c_str(), nullptr);
    DIR* proc = ::opendir("/proc");
    if (!proc || !binary) {
        if (proc) ::closedir(proc);
        std::free(binary);
        return found;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0 || ExecutableOf(pid) != binary) continue;
        int parent = 0;
        char state = 0;
        // Climbs from parent to parent until ancestor turns up, process 1 is reached or a process
        // has gone. With 30 under 20 under 10, ancestor 10 is found on the second step; ancestor
        // itself is not listed.
        for (int p = pid; p > 1 && ProcessStat(p, parent, state); p = parent) {
            if (parent == ancestor) {
                if (Alive(pid)) found.push_back(pid);
                break;
            }
        }
    }
    ::closedir(proc);
    std::free(binary);
    return found;
}

bool Alive(int pid)
{
    int parent = 0;
    char state = 0;
    return ProcessStat(pid, parent, state) && state != 'Z' && state != 'X';
}

bool PrivateMounts(const std::vector<std::pair<std::string, std::string>>& binds, std::string& why)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        why = std::string("no mount name space of its own: ") + std::strerror(errno);
        return false;
    }
    // Without the recursive MS_PRIVATE, mounts made here could propagate back to the system's own
    // name space.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/run/user", "tmpfs", 0, "mode=0755") != 0) {
        why = std::string("cannot mount in its name space: ") + std::strerror(errno);
        return false;
    }
    const std::string runtime = "/run/user/" + std::to_string(::geteuid());
    // The umask can take bits away from mkdir's mode, so chmod sets 0700 exactly.
    if (::mkdir(runtime.c_str(), 0700) != 0 || ::chmod(runtime.c_str(), 0700) != 0) {
        why = "cannot make " + runtime + ": " + std::strerror(errno);
        return false;
    }
    for (const auto& [folder, over] : binds) {
        if (::mount(folder.c_str(), over.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why = "cannot mount " + folder + " over " + over + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

SoundServer::SoundServer(const std::string& runtimeFolder, const std::string& home)
    : socket_(runtimeFolder + "/pulse/native"),
      server_({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-L",
               "module-native-protocol-unix socket=" + runtimeFolder + "/pulse/native", "-L",
               "module-null-sink sink_name=cap"},
              {{"XDG_RUNTIME_DIR", runtimeFolder}, {"HOME", home}}, home + "/pulseaudio.log")
{
    // A started process may not be listening yet, so a successful pactl call is the sign of
    // readiness; ok_ stays false if none succeeds in time.
    ok_ = WaitFor(10s, [this] {
        return Shell("pactl info >/dev/null 2>&1", {{"PULSE_SERVER", "unix:" + socket_}}) == 0;
    });
}

std::string SoundServer::SinkInputs() const
{
    // Standard error is merged in, so a failing pactl leaves its message in the result instead of
    // an empty string.
    return ShellOutput("pactl list sink-inputs 2>&1", {{"PULSE_SERVER", "unix:" + socket_}});
}

} // namespace hv::test
