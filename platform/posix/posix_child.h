// Inside the POSIX backend: one child process of the program's own file, watched through a descriptor and ended within a bound.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// A child that runs the program's own file (/proc/self/exe, never found
// through PATH or a shell) with the given arguments. It is sent SIGTERM
// should this process die first (the idle watcher killed), so that no scene
// is left behind.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the child with argv (argv[0] included) and this process's
    // environment; false, said why, when it cannot, or when one already runs.
    bool Start(const std::vector<std::string>& argv);
    bool Running() const { return pid_ > 0; }
    // Readable once the child has ended (-1 when none runs, or when this
    // kernel has no process descriptors: then Reaped must be asked after
    // each wait of at most kPollMs).
    int Descriptor() const { return pidfd_; }
    static constexpr int kPollMs = 200;
    // True when the child has ended, collected without waiting.
    bool Reaped();
    // Sends SIGTERM, waits up to graceMs for the child to end, then SIGKILL;
    // the child is collected either way.
    void End(int graceMs);

private:
    void Forget();

    pid_t pid_ = -1;
    int pidfd_ = -1;
};

} // namespace platform
