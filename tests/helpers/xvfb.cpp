// Test helpers for running the real program: a virtual display, temporary settings, child processes.
#include "helpers/xvfb.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hv::test {

int StartXServer(const std::vector<std::string>& args, int& pid)
{
    int ready[2];
    pid = -1;
    if (args.empty() || ::pipe(ready) != 0) return -1;
    pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        std::vector<std::string> all = args;
        all.insert(all.begin() + 1, {"-displayfd", std::to_string(ready[1])});
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    std::string number;
    char c = 0;
    while (pid > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    if (pid < 0 || number.empty()) {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
        return -1;
    }
    return std::atoi(number.c_str());
}

VirtualDisplay::VirtualDisplay(int width, int height, int dpi, const std::vector<std::string>& extra)
{
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"Xvfb", "-screen", "0", screen, "-noreset", "-nolisten", "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    number_ = StartXServer(args, pid_);
    if (number_ < 0) return;
    // The socket appears a moment before the server accepts clients.
    for (int i = 0; i < 50; ++i) {
        if (Run("xdpyinfo >/dev/null 2>&1 || xrdb -query >/dev/null 2>&1") == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (dpi > 0) Run("echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -merge");
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

void VirtualDisplay::Kill()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int VirtualDisplay::Run(const std::string& command) const
{
    std::string full = "export DISPLAY=" + name() + "; " + command;
    int status = std::system(full.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool VirtualDisplay::Screenshot(const std::string& path) const
{
    return Run("import -window root '" + path + "' 2>/dev/null") == 0;
}

long VirtualDisplay::IdleMilliseconds() const
{
    Display* x = XOpenDisplay(name().c_str());
    if (!x) return -1;
    long idle = -1;
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
        if (XScreenSaverQueryInfo(x, DefaultRootWindow(x), info)) idle = static_cast<long>(info->idle);
        XFree(info);
    }
    XCloseDisplay(x);
    return idle;
}

TempDir::TempDir()
{
    char pattern[] = "/tmp/hvtest.XXXXXX";
    char* made = ::mkdtemp(pattern);
    path_ = made ? made : "/tmp";
}

TempDir::~TempDir()
{
    if (path_.rfind("/tmp/hvtest.", 0) == 0) {
        std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
        int ignored = std::system(command.c_str());
        (void)ignored;
    }
}

Program::Program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int runAsUser,
                 const std::vector<std::string>& launcher)
{
    std::vector<std::string> words = launcher;
    words.push_back(HV_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
        if (runAsUser >= 0) {
            const auto id = static_cast<uid_t>(runAsUser);
            if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(126);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
}

Program::~Program()
{
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
}

bool Program::running()
{
    if (reaped_ || pid_ <= 0) return false;
    int r = ::waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) reaped_ = true;
    return !reaped_;
}

bool Program::Wait(std::chrono::milliseconds timeout, int& exitCode)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status_)) return false;
    exitCode = WEXITSTATUS(status_);
    return true;
}

void Program::Signal(int sig)
{
    if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string SettingsBytes(const std::string& body)
{
    std::string out = "\xEF\xBB\xBF\r\n";
    std::istringstream in(body);
    std::string line;
    while (std::getline(in, line)) out += line + "\r\n";
    return out;
}

} // namespace hv::test
