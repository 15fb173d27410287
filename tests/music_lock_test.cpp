// The one-music-stream lock: its file name, and the real lock between processes, killed ones included.
#include "helpers/xvfb.h"
#include "platform/backends.h"
#include "platform/music_lock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using hv::test::FileExists;
using hv::test::TempDir;
using hv::test::WriteFile;

namespace {

struct NameCase {
    const char* display;
    const char* fileName;
};

TEST(MusicLockFileName, IsOneSafeNamePerDisplay)
{
    const NameCase cases[] = {
        {":0", "hollyvane-christmas-music-_0.lock"},
        {":0.1", "hollyvane-christmas-music-_0.lock"},  // another screen of the same display
        {":12.0", "hollyvane-christmas-music-_12.lock"},
        {"localhost:10.0", "hollyvane-christmas-music-localhost_10.lock"},
        {"my.host.example:1", "hollyvane-christmas-music-my_host_example_1.lock"},
        {"../../etc/passwd:0", "hollyvane-christmas-music-______etc_passwd_0.lock"},
        {"/tmp/.X11-unix/X0", "hollyvane-christmas-music-_tmp__X11-unix_X0.lock"},
        {"a b\n*:0", "hollyvane-christmas-music-a_b___0.lock"},
        {"", "hollyvane-christmas-music-.lock"},
        {"\xC3\xA9:0", "hollyvane-christmas-music-___0.lock"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(platform::MusicLockFileName(c.display), c.fileName) << c.display;
    EXPECT_EQ(platform::MusicLockFileName(std::string(300, 'h') + ":0"),
              "hollyvane-christmas-music-" + std::string(64, 'h') + ".lock");
}

// Another instance of the program: a process with a lock object of its own,
// driven through a pipe. "t" tries to take the lock for a display and
// answers '1' or '0'; "r" releases it.
class OtherInstance {
public:
    explicit OtherInstance(const std::string& fallbackParent = "/tmp")
    {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only what a fresh process would have: no descriptor of the parent's locks.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != down[0] && fd != up[1]) ::close(fd);
            Serve(down[0], up[1], fallbackParent);
        }
        ::close(down[0]);
        ::close(up[1]);
        toChild_ = down[1];
        fromChild_ = up[0];
    }
    ~OtherInstance()
    {
        if (toChild_ >= 0) ::close(toChild_);
        if (fromChild_ >= 0) ::close(fromChild_);
        Kill();
    }

    bool TryHold(const std::string& display)
    {
        std::string command = "t" + display + "\n";
        if (::write(toChild_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return false;
        char answer = 0;
        return ::read(fromChild_, &answer, 1) == 1 && answer == '1';
    }
    void Release()
    {
        char answer = 0;
        if (::write(toChild_, "r\n", 2) == 2) (void)::read(fromChild_, &answer, 1);
    }
    void Kill()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    [[noreturn]] static void Serve(int in, int out, const std::string& fallbackParent)
    {
        auto lock = platform::NewPosixMusicLock(fallbackParent);
        std::string line;
        char c = 0;
        while (::read(in, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            char answer = '1';
            if (line[0] == 't') answer = lock->TryHoldMusic(line.substr(1)) ? '1' : '0';
            if (line[0] == 'r') lock->ReleaseMusic();
            if (::write(out, &answer, 1) != 1) break;
            line.clear();
        }
        ::_exit(0);
    }

    int pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

class MusicLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) saved_ = old;
        hadRuntimeDir_ = old != nullptr;
        ::setenv("XDG_RUNTIME_DIR", runtimeDir.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (hadRuntimeDir_)
            ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    TempDir runtimeDir;

private:
    std::string saved_;
    bool hadRuntimeDir_ = false;
};

TEST_F(MusicLockTest, OneInstancePerDisplayHoldsItUntilItLetsGo)
{
    OtherInstance other;
    ASSERT_TRUE(other.TryHold(":0"));
    EXPECT_TRUE(other.TryHold(":0"));  // asking again while holding it

    auto mine = platform::NewPosixMusicLock();
    EXPECT_FALSE(mine->TryHoldMusic(":0"));
    EXPECT_FALSE(mine->TryHoldMusic(":0.1"));  // the same display, another screen
    auto otherDisplay = platform::NewPosixMusicLock();
    EXPECT_TRUE(otherDisplay->TryHoldMusic(":1"));
    EXPECT_TRUE(FileExists(runtimeDir.path() + "/hollyvane-christmas-music-_0.lock"));

    other.Release();
    EXPECT_TRUE(mine->TryHoldMusic(":0"));
    EXPECT_FALSE(other.TryHold(":0"));
    mine->ReleaseMusic();
    EXPECT_TRUE(other.TryHold(":0"));
}

TEST_F(MusicLockTest, AKilledHolderBlocksNobody)
{
    OtherInstance other;
    ASSERT_TRUE(other.TryHold(":0"));
    auto mine = platform::NewPosixMusicLock();
    EXPECT_FALSE(mine->TryHoldMusic(":0"));

    other.Kill();
    // Its lock file is still there, and does not matter.
    EXPECT_TRUE(FileExists(runtimeDir.path() + "/hollyvane-christmas-music-_0.lock"));
    EXPECT_TRUE(mine->TryHoldMusic(":0"));
}

TEST_F(MusicLockTest, WithoutARuntimeFolderAPrivateOneIsMade)
{
    TempDir parent;
    const std::string folder = parent.path() + "/hollyvane-christmas-" + std::to_string(::geteuid());
    for (const char* value : {static_cast<const char*>(nullptr), "relative/run"}) {
        if (value)
            ::setenv("XDG_RUNTIME_DIR", value, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        OtherInstance other(parent.path());
        ASSERT_TRUE(other.TryHold(":0"));
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(FileExists(folder + "/hollyvane-christmas-music-_0.lock"));
        auto mine = platform::NewPosixMusicLock(parent.path());
        EXPECT_FALSE(mine->TryHoldMusic(":0"));
        other.Kill();
        EXPECT_TRUE(mine->TryHoldMusic(":0"));
    }
}

// A fallback folder somebody else could have made or may enter is not used:
// the failure is reported and every instance plays as if it were alone.
struct ForeignFolderCase {
    const char* name;
    void (*make)(const std::string& folder, const std::string& elsewhere);
};

TEST_F(MusicLockTest, AFallbackFolderThatIsNotPrivateIsRefused)
{
    const ForeignFolderCase cases[] = {
        {"open to others", [](const std::string& f, const std::string&) { ::mkdir(f.c_str(), 0755); }},
        {"a symbolic link",
         [](const std::string& f, const std::string& elsewhere) {
             ::mkdir(elsewhere.c_str(), 0700);
             (void)::symlink(elsewhere.c_str(), f.c_str());
         }},
        {"a file", [](const std::string& f, const std::string&) { WriteFile(f, ""); }},
        {"another user's",
         [](const std::string& f, const std::string&) {
             ::mkdir(f.c_str(), 0700);
             (void)::chown(f.c_str(), 65534, 65534);
         }},
    };
    ::unsetenv("XDG_RUNTIME_DIR");
    for (const ForeignFolderCase& c : cases) {
        if (std::string(c.name) == "another user's" && ::geteuid() != 0) continue;  // only root can give it away
        TempDir parent;
        const std::string folder = parent.path() + "/hollyvane-christmas-" + std::to_string(::geteuid());
        const std::string elsewhere = parent.path() + "/elsewhere";
        c.make(folder, elsewhere);

        OtherInstance other(parent.path());
        EXPECT_TRUE(other.TryHold(":0")) << c.name;
        auto mine = platform::NewPosixMusicLock(parent.path());
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(mine->TryHoldMusic(":0")) << c.name;
        EXPECT_TRUE(mine->TryHoldMusic(":0")) << c.name;
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind("hollyvane-christmas: music lock: ", 0), 0u) << c.name << ": " << said;
        EXPECT_NE(said.find(folder + ": "), std::string::npos) << c.name << ": " << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << c.name << ": reported once, got " << said;
        EXPECT_FALSE(FileExists(folder + "/hollyvane-christmas-music-_0.lock")) << c.name;
        EXPECT_FALSE(FileExists(elsewhere + "/hollyvane-christmas-music-_0.lock")) << c.name;
    }
}

} // namespace
