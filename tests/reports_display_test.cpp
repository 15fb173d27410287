// What the real program tells on standard error when the user gets less than the whole of it (HV_NEEDS_DISPLAY): no display, no sound device, too little memory, too few threads.
#include "helpers/display_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The program started with its standard error going to a file, with extra
// environment variables and the ones named in unset removed.
class Reporting {
public:
    // addressSpace: the most bytes of address space it may have; 0 for no limit.
    Reporting(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::vector<std::string>& unset, const std::string& errors, rlim_t addressSpace = 0)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            const rlimit limit{addressSpace, addressSpace};
            if (addressSpace != 0 && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
            for (const std::string& name : unset) ::unsetenv(name.c_str());
            for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) ::dup2(fd, 2);
            std::vector<std::string> copy = args;
            std::string binary = HV_BINARY;
            std::vector<char*> argv{binary.data()};
            for (std::string& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~Reporting()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Waits up to timeout; true and the exit code when it ended normally.
    bool Wait(std::chrono::milliseconds timeout, int& code)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                if (!WIFEXITED(status)) return false;
                code = WEXITSTATUS(status);
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    void Signal(int sig)
    {
        if (pid_ > 0 && !ended_) ::kill(pid_, sig);
    }
    bool ended() const { return ended_; }
    // The signal that ended it; 0 when it ended by itself or still runs.
    int signal() const { return signal_; }

private:
    int pid_ = -1;
    bool ended_ = false;
    int signal_ = 0;
};

// The lines of a text, each without its end.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

// Lets the program run for runFor and then asks it to end: it has ended
// with code 0, never by a signal, and with a report when it ended before it
// was asked. Gives what it told on standard error.
std::string ExpectRunsOrEndsWithAReport(Reporting& program, const std::string& errors, std::chrono::milliseconds runFor)
{
    int code = -1;
    bool ended = program.Wait(runFor, code);
    const bool endedByItself = program.ended();
    if (!endedByItself) {
        program.Signal(SIGTERM);
        ended = program.Wait(5s, code);
    }
    const std::string told = ReadFile(errors);
    EXPECT_TRUE(ended) << "killed by signal " << program.signal() << "; it told:\n" << told;
    EXPECT_EQ(code, 0) << told;
    if (endedByItself) {
        EXPECT_NE(told.find("hollyvane-christmas: "), std::string::npos) << "ended without a word";
    }
    return told;
}

TEST(Reports, NoDisplayIsToldOnceInEveryModeWhichEndsWithCodeZero)
{
    TempDir config;
    const std::vector<std::string> modes[] = {{"/s"}, {"/c"}, {"/p", "4711"}};
    for (const auto& args : modes) {
        SCOPED_TRACE(args[0]);
        const std::string errors = config.path() + "/errors.txt";
        Reporting program(args, {{"XDG_CONFIG_HOME", config.path()}, {"SDL_AUDIODRIVER", "dummy"}}, {"DISPLAY"},
                          errors);
        int code = -1;
        ASSERT_TRUE(program.Wait(20s, code));
        EXPECT_EQ(code, 0);
        const std::vector<std::string> lines = Lines(ReadFile(errors));
        ASSERT_EQ(lines.size(), 1u) << ReadFile(errors);
        EXPECT_TRUE(StartsWith(lines[0], "hollyvane-christmas: no display: ")) << lines[0];
    }
}

TEST(Reports, NoSoundDeviceIsToldOnceAndTheSceneRunsSilently)
{
    VirtualDisplay display(1280, 720);
    ASSERT_TRUE(display.ok());
    TempDir config;
    const std::string folder = config.path() + "/Hollyvane Christmas 2019";
    ::mkdir(folder.c_str(), 0755);
    WriteFile(folder + "/Settings.pref", SettingsBytes("[Music]\nA = 1\nV = 100"));
    const std::string errors = config.path() + "/errors.txt";
    // SDL's disk driver cannot open a file in a folder that does not exist.
    Reporting program({"/s"},
                      {{"DISPLAY", display.name()},
                       {"XDG_CONFIG_HOME", config.path()},
                       {"SDL_AUDIODRIVER", "disk"},
                       {"SDL_DISKAUDIOFILE", config.path() + "/no-such-folder/output.raw"}},
                      {}, errors);
    int code = -1;
    ASSERT_FALSE(program.Wait(5s, code)) << "the scene ended by itself";
    display.Run("xdotool key space");
    ASSERT_TRUE(program.Wait(10s, code));
    EXPECT_EQ(code, 0);
    const std::vector<std::string> lines = Lines(ReadFile(errors));
    ASSERT_EQ(lines.size(), 1u) << ReadFile(errors);
    EXPECT_TRUE(StartsWith(lines[0], "hollyvane-christmas: no sound device: ")) << lines[0];
}

// Under a tight address-space limit the program either runs or ends by itself
// with a report; it is never killed by a signal, whatever library runs short,
// and a picture that could not have its memory is never told as one no
// decoder accepts.
TEST(Reports, UnderATightAddressSpaceLimitTheProgramEndsWithCodeZero)
{
    VirtualDisplay display(1920, 1080);
    ASSERT_TRUE(display.ok());
    constexpr rlim_t kMiB = 1u << 20;
    for (const rlim_t limit : {300 * kMiB, 150 * kMiB, 120 * kMiB}) {
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(testing::Message() << limit / kMiB << " MiB, run " << run);
            TempDir config;
            const std::string errors = config.path() + "/errors.txt";
            Reporting program({"/s"},
                              {{"DISPLAY", display.name()},
                               {"XDG_CONFIG_HOME", config.path()},
                               {"HOME", config.path()},
                               {"SDL_AUDIODRIVER", "dummy"}},
                              {}, errors, limit);
            const std::string told = ExpectRunsOrEndsWithAReport(program, errors, 6s);
            EXPECT_EQ(told.find("no decoder accepts it"), std::string::npos) << told;
        }
    }
}

// With only a few threads to be had (the preloaded helper lets that many run
// beside the main thread and refuses more, as a tight limit on the user's
// processes does), every mode runs or ends by itself with a report; it is
// never killed by a signal, whichever thread could not start.
TEST(Reports, WithFewThreadsToBeHadEveryModeRunsOrEndsWithCodeZero)
{
    VirtualDisplay display(1280, 720);
    ASSERT_TRUE(display.ok());
    const std::vector<std::string> modes[] = {{"/s"}, {"--window"}, {"/c"}};
    for (const auto& args : modes) {
        for (const int allowed : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << args[0] << " with " << allowed << " threads");
            TempDir config;
            const std::string errors = config.path() + "/errors.txt";
            Reporting program(args,
                              {{"DISPLAY", display.name()},
                               {"XDG_CONFIG_HOME", config.path()},
                               {"HOME", config.path()},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"LD_PRELOAD", HV_THREAD_LIMIT},
                               {"HV_THREADS_ALLOWED", std::to_string(allowed)}},
                              {}, errors);
            ExpectRunsOrEndsWithAReport(program, errors, 4s);
        }
    }
}

} // namespace
