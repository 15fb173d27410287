// Test helper: other programs run beside the program under test (screen-saver hosts, a sound server), each in its own process group.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace hv::test {

// A program found on PATH, started in a process group of its own with extra
// environment variables, its
// standard output and error appended to logFile. The whole group is killed
// when the object goes.
class Spawned {
public:
    Spawned(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& logFile, int runAsUser = -1);
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    bool running();
    // Waits up to timeout for it to end; true when it did.
    bool Wait(std::chrono::milliseconds timeout);
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    bool reaped_ = false;
};

// Runs a shell command with extra environment variables; its exit status.
int Shell(const std::string& command, const std::map<std::string, std::string>& env = {});
// Runs a shell command and returns what it printed on standard output.
std::string ShellOutput(const std::string& command, const std::map<std::string, std::string>& env = {});

// The processes running the program's binary (HV_BINARY, or the copy at
// binary) whose ancestors include ancestor.
std::vector<int> ProgramsUnder(int ancestor, const std::string& binary = HV_BINARY);
// Whether a process of that id is still there (and not a zombie).
bool Alive(int pid);

// Polls until done() is true or timeout has passed; done()'s last answer.
template <typename Done>
bool WaitFor(std::chrono::milliseconds timeout, Done done);

// Gives this test process (and so all it starts from now on) mounts of its
// own: /run/user becomes an empty folder of ours, where the user's runtime
// folder /run/user/<uid> (mode 0700) is made, and every (folder, over)
// pair mounts folder over the system's folder over. False, with why, when
// the system does not allow it (no privilege for a mount name space).
bool PrivateMounts(const std::vector<std::pair<std::string, std::string>>& binds, std::string& why);

// A PulseAudio server with a null sink, listening on
// <runtimeFolder>/pulse/native only, as a session's server does.
class SoundServer {
public:
    SoundServer(const std::string& runtimeFolder, const std::string& home);
    bool ok() const { return ok_; }
    // The streams now playing on it, as `pactl list sink-inputs` says them.
    std::string SinkInputs() const;

private:
    std::string socket_;
    Spawned server_;
    bool ok_ = false;
};

template <typename Done>
bool WaitFor(std::chrono::milliseconds timeout, Done done)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

} // namespace hv::test
