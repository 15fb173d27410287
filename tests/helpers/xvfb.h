// Test helpers for running the real program: a virtual display, temporary settings, child processes.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace hv::test {

// Starts an X server, args[0] the program and the rest its arguments, with
// "-displayfd" added so that it picks a display number free at that moment
// (servers of tests running side by side never collide); its output goes to
// /dev/null. Returns the number once it listens, or -1 (the server stopped);
// pid is its process, or -1.
int StartXServer(const std::vector<std::string>& args, int& pid);

// An Xvfb server on a display number it picks itself (free at that moment),
// stopped when the object goes.
class VirtualDisplay {
public:
    // dpi > 0 merges "Xft.dpi: <dpi>" into the server's resources; extra
    // goes on the server's command line (an extension turned off).
    VirtualDisplay(int width, int height, int dpi = 96, const std::vector<std::string>& extra = {});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return pid_ > 0; }
    std::string name() const { return ":" + std::to_string(number_); }
    // Runs a shell command with DISPLAY set to this server; returns its exit status.
    int Run(const std::string& command) const;
    // Saves a screenshot of the root window as PNG.
    bool Screenshot(const std::string& path) const;
    // How long the server has gone without input (or a reset of its screen
    // saver), in milliseconds; -1 when it cannot be read.
    long IdleMilliseconds() const;
    // Kills the server at once, as when the X server crashes or the session goes.
    void Kill();

private:
    int number_ = -1;
    int pid_ = -1;
};

// A fresh temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The program started as a child process with extra environment variables.
class Program {
public:
    // With runAsUser 0 or more, a privileged test runs it as that user and group id, with no other groups.
    // A launcher's commands (each ending in an exec of the next, so that the
    // pid stays the program's) run it, the program's path and args after them.
    Program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int runAsUser = -1,
            const std::vector<std::string>& launcher = {});
    ~Program(); // kills it if still running
    bool running();
    // Waits up to timeout; true and the exit code when it ended normally.
    bool Wait(std::chrono::milliseconds timeout, int& exitCode);
    void Signal(int sig);
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// A settings file's bytes in the program's own form, for fixtures.
std::string SettingsBytes(const std::string& body);

} // namespace hv::test
