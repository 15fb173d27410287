// One child process of the program's own file: fork, exec, a process descriptor, an ending within a bound.
#include "platform/posix/posix_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/log.h"

namespace platform {

namespace {

constexpr const char* kOwnFile = "/proc/self/exe";

int OpenProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    // Close-on-exec, as the kernel makes every process descriptor.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// An end other than the scene's own orderly one, said once.
void ReportEnd(int status)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        Log("the scene could not start (%s)", kOwnFile);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        Log("the scene ended with code %d", WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        Log("the scene was ended by signal %d", WTERMSIG(status));
    }
}

long MonotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (Running()) End(0);
}

bool ChildProcess::Start(const std::vector<std::string>& argv)
{
    if (Running() || argv.empty()) return false;
    // Everything the child needs is made before fork: after it, in a process
    // that may have other threads, the child makes only system calls.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        LogErrno("starting the scene");
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(kOwnFile, args.data());
        ::_exit(127);
    }
    pid_ = pid;
    pidfd_ = OpenProcessDescriptor(pid);
    return true;
}

bool ChildProcess::Reaped()
{
    if (!Running()) return true;
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == 0) return false;
    if (got == pid_) ReportEnd(status);
    Forget();
    return true;
}

void ChildProcess::End(int graceMs)
{
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    const long deadline = MonotonicMs() + graceMs;
    while (!Reaped()) {
        const long left = deadline - MonotonicMs();
        if (left <= 0) {
            if (graceMs > 0) Log("the scene did not end within %d ms: killed", graceMs);
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
            Forget();
            return;
        }
        pollfd fd{pidfd_, POLLIN, 0};
        const int wait = static_cast<int>(left < 20 ? left : 20);
        if (pidfd_ >= 0) {
            ::poll(&fd, 1, wait);
        } else {
            ::poll(nullptr, 0, wait);
        }
    }
}

void ChildProcess::Forget()
{
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    pid_ = -1;
}

} // namespace platform
