// Termination requests over POSIX signals: a flag and a self-pipe that the event waits watch.
#include "platform/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "platform/log.h"

namespace platform {

namespace {

volatile std::sig_atomic_t gRequested = 0;
volatile std::sig_atomic_t gAtOnce = 0;
// Written by the signal handler, watched by the event waits that poll.
int gPipe[2] = {-1, -1};

// Only takes note: the event waits see the flag or the pipe and return, and
// the owner of the process then ends it in order.
void NoteTerminationSignalSafe(int)
{
    if (gAtOnce) ::_exit(0);
    const int saved = errno;
    gRequested = 1;
    if (gPipe[1] >= 0) {
        const char byte = 1;
        ssize_t ignored = ::write(gPipe[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

// For the signals whose only meaning is an error that the call itself
// reports too (a write to a closed pipe or socket, a file over its size
// limit): the call then fails with EPIPE or EFBIG and says so, where the
// default action would end the process by the signal. A handler rather than
// SIG_IGN, so that the programs we start get the default back.
void LetTheCallReportSignalSafe(int) {}

// Every signal whose default action ends the process, apart from the faults
// of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS) and SIGKILL: a host or a user sends them to stop us (xsecurelock
// sends SIGUSR1 to reset its saver, by starting it anew once it has ended),
// and each ends the program in order with code 0.
std::vector<int> EndingSignals()
{
    std::vector<int> signals = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
    return signals;
}

} // namespace

void WatchTerminationRequests()
{
    if (gPipe[0] < 0) {
        if (::pipe(gPipe) == 0) {
            for (int fd : gPipe) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
        } else {
            // The flag alone still ends the scene; waits that block see it only when something else wakes them.
            LogErrno("watching for termination requests");
            gPipe[0] = gPipe[1] = -1;
        }
    }
    // SDL would otherwise turn these signals into a quit event that no mode
    // reads. Its hint is read from the environment when SDL starts.
    ::setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    struct sigaction action {};
    action.sa_handler = NoteTerminationSignalSafe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A host may start us with some of them blocked; they would wait for ever.
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : EndingSignals()) {
        ::sigaction(sig, &action, nullptr);
        sigaddset(&ending, sig);
    }
    ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    action.sa_handler = LetTheCallReportSignalSafe;
    for (int sig : {SIGPIPE, SIGXFSZ}) ::sigaction(sig, &action, nullptr);
}

void EndAtOnceOnRequest(bool atOnce)
{
    gAtOnce = atOnce ? 1 : 0;
    if (atOnce && gRequested) ::_exit(0);
}

bool TerminationRequested()
{
    return gRequested != 0;
}

int TerminationDescriptor()
{
    return gPipe[0];
}

} // namespace platform
