// The locks between the program's processes (one music stream, one full-screen scene): their file names, and the real locks, killed holders included.
#include "helpers/xvfb.h"
#include "platform/backends.h"
#include "platform/instance_lock.h"
#include "platform/music_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/file.h>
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
        {":0.1", "hollyvane-christmas-music-_0.lock"}, // another screen of the same display
        {":12.0", "hollyvane-christmas-music-_12.lock"},
        // Every other name of the local display 0.
        {"unix:0", "hollyvane-christmas-music-_0.lock"},
        {"unix/:0", "hollyvane-christmas-music-_0.lock"},
        {"unix/unix:0.1", "hollyvane-christmas-music-_0.lock"},
        {"unix/somehost:0", "hollyvane-christmas-music-_0.lock"}, // "unix/" always means the local socket
        {":00", "hollyvane-christmas-music-_0.lock"},
        {"unix:012.3", "hollyvane-christmas-music-_12.lock"},
        // A host's display, whatever the protocol and the case; localhost goes over TCP, so it may
        // be another server than the local socket's and keeps its own name.
        {"localhost:10.0", "hollyvane-christmas-music-localhost_10.lock"},
        {"tcp/localhost:10", "hollyvane-christmas-music-localhost_10.lock"},
        {"my.host.example:1", "hollyvane-christmas-music-my_host_example_1.lock"},
        {"inet6/My.Host.Example:1.2", "hollyvane-christmas-music-my_host_example_1.lock"},
        {"../../etc/passwd:0", "hollyvane-christmas-music-passwd_0.lock"},
        // Names that are no display name are kept as they are, less a screen number.
        {"host:x.1", "hollyvane-christmas-music-host_x.lock"},
        {":0x", "hollyvane-christmas-music-_0x.lock"},
        {"/tmp/.X11-unix/X0", "hollyvane-christmas-music-_tmp__X11-unix_X0.lock"},
        {"a b\n*:0", "hollyvane-christmas-music-a_b___0.lock"},
        {"", "hollyvane-christmas-music-.lock"},
        {"\xC3\xA9:0", "hollyvane-christmas-music-___0.lock"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(platform::MusicLockFileName(c.display), c.fileName) << c.display;
    EXPECT_EQ(platform::MusicLockFileName(std::string(300, 'h') + ":0"),
              "hollyvane-christmas-music-" + std::string(64, 'h') + ".lock");
}

// The scene's lock is named as the music lock is, and never the same.
TEST(InstanceLockFileName, IsTheDisplaysOneNameApartFromTheMusicLocks)
{
    const NameCase cases[] = {
        {":0", "hollyvane-christmas-scene-_0.lock"},
        {"unix/:0.1", "hollyvane-christmas-scene-_0.lock"},
        {"My.Host:10.0", "hollyvane-christmas-scene-my_host_10.lock"},
        {"../../etc/passwd:0", "hollyvane-christmas-scene-passwd_0.lock"},
        {"", "hollyvane-christmas-scene-.lock"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(platform::InstanceLockFileName(c.display), c.fileName) << c.display;
        EXPECT_NE(platform::InstanceLockFileName(c.display), platform::MusicLockFileName(c.display)) << c.display;
    }
}

// Another instance of the program: a process with lock objects of its own,
// driven through a pipe. "t" tries to take the music lock for a display and
// answers '1' or '0'; "r" releases it; "i" tries to take the scene's
// instance lock.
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
    bool TryHoldInstance(const std::string& display)
    {
        std::string command = "i" + display + "\n";
        if (::write(toChild_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return false;
        char answer = 0;
        return ::read(fromChild_, &answer, 1) == 1 && answer == '1';
    }
    void Release()
    {
        char answer = 0;
        if (::write(toChild_, "r\n", 2) == 2) {
            const ssize_t got = ::read(fromChild_, &answer, 1); // the child's answer, or its end
            static_cast<void>(got);
        }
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
        auto instance = platform::NewPosixInstanceLock(fallbackParent);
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
            if (line[0] == 'i') answer = instance->TryHoldInstance(line.substr(1)) ? '1' : '0';
            if (::write(out, &answer, 1) != 1) break;
            line.clear();
        }
        ::_exit(0);
    }

    int pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

// Each test has a runtime folder and a cache folder of its own.
class MusicLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Set("XDG_RUNTIME_DIR", runtimeDir.path().c_str());
        Set("XDG_CACHE_HOME", cacheDir.path().c_str());
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value.first)
                ::setenv(name.c_str(), value.second.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Sets (or with null unsets) a variable for this test only.
    void Set(const std::string& name, const char* value)
    {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = {old != nullptr, old ? old : ""};
        }
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }
    TempDir runtimeDir;
    TempDir cacheDir;

private:
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

TEST_F(MusicLockTest, OneInstancePerDisplayHoldsItUntilItLetsGo)
{
    OtherInstance other;
    ASSERT_TRUE(other.TryHold(":0"));
    EXPECT_TRUE(other.TryHold(":0")); // asking again while holding it

    auto mine = platform::NewPosixMusicLock();
    EXPECT_FALSE(mine->TryHoldMusic(":0"));
    EXPECT_FALSE(mine->TryHoldMusic(":0.1"));   // the same display, another screen
    EXPECT_FALSE(mine->TryHoldMusic("unix:0")); // the same display, another name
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
        Set("XDG_RUNTIME_DIR", value);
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

// A folder somebody else could have made or may enter: a directory open to
// others, a symbolic link, a file, another user's directory.
struct ForeignFolderCase {
    const char* name;
    void (*make)(const std::string& folder, const std::string& elsewhere);
};

const ForeignFolderCase kForeignFolders[] = {
    {"open to others", [](const std::string& f, const std::string&) { ::mkdir(f.c_str(), 0755); }},
    {"open to all",
     [](const std::string& f, const std::string&) {
         ::mkdir(f.c_str(), 0700);
         ::chmod(f.c_str(), 0777);
     }},
    {"a symbolic link",
     [](const std::string& f, const std::string& elsewhere) {
         ::mkdir(elsewhere.c_str(), 0700);
         EXPECT_EQ(::symlink(elsewhere.c_str(), f.c_str()), 0) << std::strerror(errno);
     }},
    {"a file", [](const std::string& f, const std::string&) { WriteFile(f, ""); }},
    {"another user's",
     [](const std::string& f, const std::string&) {
         ::mkdir(f.c_str(), 0700);
         EXPECT_EQ(::chown(f.c_str(), 65534, 65534), 0) << std::strerror(errno);
     }},
};

bool OnlyRootCanMake(const ForeignFolderCase& c)
{
    return std::string(c.name) == "another user's" && ::geteuid() != 0;
}

// Someone else took the fallback folder's name first: the lock goes to a
// folder of ours in the cache folder, said once, and still only one instance
// holds it.
TEST_F(MusicLockTest, ATakenFallbackFolderSendsTheLockToTheCacheFolder)
{
    Set("XDG_RUNTIME_DIR", nullptr);
    for (const ForeignFolderCase& c : kForeignFolders) {
        if (OnlyRootCanMake(c)) continue;
        SCOPED_TRACE(c.name);
        TempDir parent, cache;
        Set("XDG_CACHE_HOME", (cache.path() + "/made/").c_str()); // a cache folder that is still to be made
        const std::string folder = parent.path() + "/hollyvane-christmas-" + std::to_string(::geteuid());
        const std::string elsewhere = parent.path() + "/elsewhere";
        c.make(folder, elsewhere);

        OtherInstance other(parent.path());
        ASSERT_TRUE(other.TryHold(":0"));
        auto mine = platform::NewPosixMusicLock(parent.path());
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(mine->TryHoldMusic(":0"));
        EXPECT_FALSE(mine->TryHoldMusic(":0"));
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string start = "hollyvane-christmas: music lock: " + folder + ": ";
        const std::string end = "; the lock is kept in " + cache.path() + "/made/hollyvane-christmas instead\n";
        EXPECT_EQ(said.rfind(start, 0), 0u) << said;
        ASSERT_GT(said.size(), end.size());
        EXPECT_EQ(said.substr(said.size() - end.size()), end) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "reported once, got " << said;
        struct stat st {};
        ASSERT_EQ(::lstat((cache.path() + "/made/hollyvane-christmas").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(::lstat((cache.path() + "/made").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(FileExists(cache.path() + "/made/hollyvane-christmas/hollyvane-christmas-music-_0.lock"));
        EXPECT_FALSE(FileExists(folder + "/hollyvane-christmas-music-_0.lock"));
        EXPECT_FALSE(FileExists(elsewhere + "/hollyvane-christmas-music-_0.lock"));

        other.Kill();
        EXPECT_TRUE(mine->TryHoldMusic(":0"));
    }
}

// With neither the fallback folder nor the cache folder fit for it, there is
// no lock file: the failure is reported once, and the instances still find
// each other through the lock's socket, so that only one plays.
TEST_F(MusicLockTest, WithoutAnyPrivateFolderOneInstanceStillPlays)
{
    Set("XDG_RUNTIME_DIR", nullptr);
    TempDir parent;
    const std::string folder = parent.path() + "/hollyvane-christmas-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0755);
    const std::string cacheFile = cacheDir.path() + "/a-file";
    WriteFile(cacheFile, "");
    Set("XDG_CACHE_HOME", cacheFile.c_str());

    OtherInstance other(parent.path());
    EXPECT_TRUE(other.TryHold(":0"));
    auto mine = platform::NewPosixMusicLock(parent.path());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(mine->TryHoldMusic(":0"));
    EXPECT_FALSE(mine->TryHoldMusic(":0"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("hollyvane-christmas: music lock: " + folder + ": not a private folder of this user, and " +
                             cacheFile + "/hollyvane-christmas: cannot make it: ",
                         0),
              0u)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "reported once, got " << said;
    EXPECT_FALSE(FileExists(folder + "/hollyvane-christmas-music-_0.lock"));
    other.Kill();
    EXPECT_TRUE(mine->TryHoldMusic(":0"));
}

// A lock file that cannot be used (the user's own doing: the folder is his
// alone) leaves the lock to its socket: one line, and still one scene.
TEST_F(MusicLockTest, ALockFileThatCannotBeUsedStillLetsOnlyOneSceneRun)
{
    const std::string file = runtimeDir.path() + "/hollyvane-christmas-scene-_0.lock";
    struct Case {
        const char* name;
        std::function<bool()> make;
        const char* said; // what follows the file's name on the one line; nullptr: not checked
    } cases[] = {
        {"a directory", [&] { return ::mkdir(file.c_str(), 0700) == 0; }, ": Is a directory"},
        {"a link to a file",
         [&] {
             WriteFile(file + ".target", "");
             return ::symlink((file + ".target").c_str(), file.c_str()) == 0;
         },
         ": Too many levels of symbolic links"},
        {"a link to nothing", [&] { return ::symlink((file + ".nothing").c_str(), file.c_str()) == 0; },
         ": Too many levels of symbolic links"},
        {"a FIFO", [&] { return ::mkfifo(file.c_str(), 0600) == 0; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(file.c_str());
        ::rmdir(file.c_str());
        ASSERT_TRUE(c.make());
        ::testing::internal::CaptureStderr();
        OtherInstance scene;
        ASSERT_TRUE(scene.TryHoldInstance(":0"));
        auto second = platform::NewPosixInstanceLock();
        EXPECT_FALSE(second->TryHoldInstance(":0")) << "a second scene runs";
        EXPECT_FALSE(second->TryHoldInstance(":0"));
        // The lock's socket goes with its holder, as the file's lock does.
        scene.Kill();
        EXPECT_TRUE(second->TryHoldInstance(":0"));
        EXPECT_FALSE(OtherInstance().TryHoldInstance(":0"));
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (c.said) {
            EXPECT_NE(said.find("instance lock: cannot open " + file + c.said), std::string::npos) << said;
        }
    }
}

// XDG_RUNTIME_DIR is used only when it is ours alone. Any other folder is
// said once and left for the fallback: a stranger holding the lock file there
// silences nobody, and still only one instance plays.
TEST_F(MusicLockTest, ARuntimeFolderNotOursAloneIsNotUsed)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool otherUsers;
    } cases[] = {
        {"mode 0755", 0755, false},
        {"shared like /tmp", 01777, false},
        {"mode 0711", 0711, false},
        {"another user's", 0700, true},
    };
    for (const Case& c : cases) {
        if (c.otherUsers && ::geteuid() != 0) continue; // only root can give it away
        SCOPED_TRACE(c.name);
        TempDir shared, parent;
        ::chmod(shared.path().c_str(), c.mode);
        if (c.otherUsers) {
            EXPECT_EQ(::chown(shared.path().c_str(), 65534, 65534), 0) << std::strerror(errno);
        }
        Set("XDG_RUNTIME_DIR", shared.path().c_str());
        // The stranger's instance holds the lock in that folder.
        const std::string strangers = shared.path() + "/hollyvane-christmas-music-_0.lock";
        const int stranger = ::open(strangers.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(stranger, 0);
        ASSERT_EQ(::flock(stranger, LOCK_EX | LOCK_NB), 0);

        OtherInstance other(parent.path());
        EXPECT_TRUE(other.TryHold(":0"));
        auto mine = platform::NewPosixMusicLock(parent.path());
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(mine->TryHoldMusic(":0"));
        EXPECT_FALSE(mine->TryHoldMusic(":0"));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "hollyvane-christmas: music lock: XDG_RUNTIME_DIR " + shared.path() +
                            " is not a folder of this user with mode 0700, so it is not used\n");
        EXPECT_TRUE(FileExists(parent.path() + "/hollyvane-christmas-" + std::to_string(::geteuid()) +
                               "/hollyvane-christmas-music-_0.lock"));
        other.Kill();
        EXPECT_TRUE(mine->TryHoldMusic(":0"));
        ::close(stranger);
    }
}

// One full-screen scene per display: its lock is held until its process
// ends, killed or not, and neither lock stands in the other's way.
TEST_F(MusicLockTest, OneSceneInstancePerDisplayApartFromTheMusic)
{
    OtherInstance scene;
    ASSERT_TRUE(scene.TryHoldInstance(":0"));
    EXPECT_TRUE(scene.TryHoldInstance(":0")); // asking again while holding it

    auto second = platform::NewPosixInstanceLock();
    EXPECT_FALSE(second->TryHoldInstance(":0"));
    EXPECT_FALSE(second->TryHoldInstance("unix:0.1")); // the same display, another name
    EXPECT_TRUE(platform::NewPosixInstanceLock()->TryHoldInstance(":1"));
    EXPECT_TRUE(FileExists(runtimeDir.path() + "/hollyvane-christmas-scene-_0.lock"));
    // A host's instance on the same display still takes the music.
    EXPECT_TRUE(platform::NewPosixMusicLock()->TryHoldMusic(":0"));

    scene.Kill();
    EXPECT_TRUE(second->TryHoldInstance(":0"));
    OtherInstance third;
    EXPECT_FALSE(third.TryHoldInstance(":0"));
    EXPECT_TRUE(third.TryHold(":0")) << "the music lock was given up with its lock object";
}

// Without a runtime folder the scene's lock goes where the music lock does,
// and a failure is said as the scene's.
TEST_F(MusicLockTest, TheSceneLockFollowsTheSameFolderRules)
{
    Set("XDG_RUNTIME_DIR", nullptr);
    TempDir parent;
    const std::string folder = parent.path() + "/hollyvane-christmas-" + std::to_string(::geteuid());
    OtherInstance scene(parent.path());
    ASSERT_TRUE(scene.TryHoldInstance(":0"));
    EXPECT_TRUE(FileExists(folder + "/hollyvane-christmas-scene-_0.lock"));
    EXPECT_FALSE(platform::NewPosixInstanceLock(parent.path())->TryHoldInstance(":0"));
    scene.Kill();

    ::chmod(folder.c_str(), 0755);
    const std::string cacheFile = cacheDir.path() + "/a-file";
    WriteFile(cacheFile, "");
    Set("XDG_CACHE_HOME", cacheFile.c_str());
    auto alone = platform::NewPosixInstanceLock(parent.path());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(alone->TryHoldInstance(":0"));
    EXPECT_TRUE(alone->TryHoldInstance(":0"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("hollyvane-christmas: instance lock: " + folder + ": not a private folder of this user", 0),
              0u)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "reported once, got " << said;
}

} // namespace
