// Replacing a file safely: injected faults, crashes between steps, symbolic links, and two writers at once.
#include "helpers/xvfb.h"
#include "platform/posix/posix_atomic_write.h"
#include "platform/termination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using hv::test::FileExists;
using hv::test::ReadFile;
using hv::test::TempDir;
using hv::test::WriteFile;

namespace {

constexpr std::size_t kLimit = 1 << 20;

enum class Call { Open, Write, Fchmod, Fsync, Close, Rename, Unlink, Flock };

const char* CallName(Call call)
{
    switch (call) {
    case Call::Open:
        return "open";
    case Call::Write:
        return "write";
    case Call::Fchmod:
        return "fchmod";
    case Call::Fsync:
        return "fsync";
    case Call::Close:
        return "close";
    case Call::Rename:
        return "rename";
    case Call::Unlink:
        return "unlink";
    case Call::Flock:
        return "flock";
    }
    return "?";
}

// The real calls, with one of them failing at its nth use, writes taking at
// most a few bytes each, or the process ending just before its nth call.
class FaultyCalls : public FileCalls {
public:
    Call faultCall = Call::Open;
    int faultAt = 0;          // which use of faultCall fails (1 the first); 0 none
    int faultError = EIO;     // errno of the failure; 0 makes a write return 0
    std::size_t maxWrite = 0; // bytes one write takes at most; 0 all
    int crashBefore = 0;      // ends the process before this call (1 the first); 0 never
    std::vector<Call> log;

    static constexpr int kCrashed = 42;

    int Open(const char* path, int flags, mode_t mode) override
    {
        return Fails(Call::Open) ? -1 : FileCalls::Open(path, flags, mode);
    }
    ssize_t Write(int fd, const void* data, std::size_t size) override
    {
        if (Fails(Call::Write)) return faultError == 0 ? 0 : -1;
        return FileCalls::Write(fd, data, maxWrite > 0 ? std::min(size, maxWrite) : size);
    }
    int Fchmod(int fd, mode_t mode) override { return Fails(Call::Fchmod) ? -1 : FileCalls::Fchmod(fd, mode); }
    int Fsync(int fd) override { return Fails(Call::Fsync) ? -1 : FileCalls::Fsync(fd); }
    int Close(int fd) override
    {
        // A close that reports an error has closed the descriptor all the same.
        const bool fails = Fails(Call::Close);
        const int result = FileCalls::Close(fd);
        return fails ? -1 : result;
    }
    int Rename(const char* from, const char* to) override
    {
        return Fails(Call::Rename) ? -1 : FileCalls::Rename(from, to);
    }
    int Unlink(const char* path) override { return Fails(Call::Unlink) ? -1 : FileCalls::Unlink(path); }
    int Flock(int fd, int operation) override { return Fails(Call::Flock) ? -1 : FileCalls::Flock(fd, operation); }

private:
    bool Fails(Call call)
    {
        log.push_back(call);
        if (crashBefore > 0 && static_cast<int>(log.size()) == crashBefore) ::_exit(kCrashed);
        if (call == faultCall && faultAt > 0 && ++uses_ == faultAt) {
            errno = faultError;
            return true;
        }
        return false;
    }
    int uses_ = 0;
};

FileEdit Gives(const std::string& content)
{
    return [content](const SmallFile&, std::string& replacement, std::string&) {
        replacement = content;
        return true;
    };
}

FileEdit Appends(const std::string& line)
{
    return [line](const SmallFile& current, std::string& replacement, std::string&) {
        replacement = current.bytes + line;
        return true;
    };
}

mode_t Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    std::string command = "ls -A '" + folder + "'";
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, p)) {
            std::string name(line);
            if (!name.empty() && name.back() == '\n') name.pop_back();
            names.push_back(name);
        }
        ::pclose(p);
    }
    return names;
}

class ReplaceFileTest : public ::testing::Test {
protected:
    std::string Path() const { return dir.path() + "/Settings.pref"; }
    TempDir dir;
    // Long enough to take several writes when each takes a few bytes.
    const std::string oldContent = "\xEF\xBB\xBF\r\n[Music]\r\nA = 0\r\nV = 9\r\n";
    const std::string newContent = "\xEF\xBB\xBF\r\n[Music]\r\nA = 0\r\nV = 10\r\n; a longer tail than before\r\n";
};

struct FaultCase {
    const char* name;
    Call call;
    int at;
    int error;
    std::size_t maxWrite;
    bool replaced; // the new content ends up in place
};

TEST_F(ReplaceFileTest, EveryFaultLeavesTheOldOrTheNewCompleteFile)
{
    // The steps: open folder, lock, unlink stale, open temporary, fchmod,
    // writes, fsync, close, rename, fsync folder, close folder.
    const FaultCase cases[] = {
        {"no fault", Call::Open, 0, 0, 0, true},
        {"the folder cannot be opened", Call::Open, 1, EACCES, 0, false},
        {"the folder cannot be locked", Call::Flock, 1, ENOLCK, 0, false},
        {"a signal during the lock is waited out", Call::Flock, 1, EINTR, 0, true},
        {"the temporary file cannot be created", Call::Open, 2, EACCES, 0, false},
        {"its permissions cannot be set", Call::Fchmod, 1, EPERM, 0, false},
        {"the first write fails", Call::Write, 1, EIO, 0, false},
        {"every write is short", Call::Open, 0, 0, 7, true},
        {"disk full after a short write", Call::Write, 2, ENOSPC, 16, false},
        {"disk full at the first write", Call::Write, 1, ENOSPC, 0, false},
        {"a write that takes nothing", Call::Write, 2, 0, 16, false},
        {"a signal during a write is retried", Call::Write, 2, EINTR, 16, true},
        {"the sync fails", Call::Fsync, 1, EIO, 0, false},
        {"the close reports a full disk", Call::Close, 1, ENOSPC, 0, false},
        {"the rename fails", Call::Rename, 1, EXDEV, 0, false},
        {"the folder's sync fails after the rename", Call::Fsync, 2, EIO, 0, true},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(), oldContent);
        ::chmod(Path().c_str(), 0640);
        FaultyCalls calls;
        calls.faultCall = c.call;
        calls.faultAt = c.at;
        calls.faultError = c.error;
        calls.maxWrite = c.maxWrite;
        const ReplaceResult result = ReplaceFile(Path(), kLimit, Gives(newContent), calls);

        EXPECT_EQ(ReadFile(Path()), c.replaced ? newContent : oldContent);
        EXPECT_EQ(result.written, c.replaced);
        const bool faultSeen = c.at > 0 && c.error != EINTR;
        EXPECT_EQ(result.problem.empty(), !faultSeen) << result.problem;
        EXPECT_EQ(Mode(Path()), 0640u);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"Settings.pref"}) << "a temporary file was left";
    }
}

TEST_F(ReplaceFileTest, ProblemsSayWhatFailedAndWhy)
{
    WriteFile(Path(), oldContent);
    FaultyCalls calls;
    calls.faultCall = Call::Write;
    calls.faultAt = 1;
    calls.faultError = ENOSPC;
    const ReplaceResult result = ReplaceFile(Path(), kLimit, Gives(newContent), calls);
    EXPECT_EQ(result.problem, "writing " + TemporaryFileFor(Path()) + ": No space left on device");
}

TEST_F(ReplaceFileTest, CrashBetweenAnyTwoStepsLeavesTheOldOrTheNewCompleteFile)
{
    // A run without a crash gives the steps; writes of 5 bytes make crashes
    // in the middle of the content possible too.
    WriteFile(Path(), oldContent);
    FaultyCalls clean;
    clean.maxWrite = 5;
    ASSERT_TRUE(ReplaceFile(Path(), kLimit, Gives(newContent), clean).written);
    const auto rename = std::find(clean.log.begin(), clean.log.end(), Call::Rename);
    ASSERT_NE(rename, clean.log.end());
    const int renameStep = static_cast<int>(rename - clean.log.begin()) + 1;
    ASSERT_GT(std::count(clean.log.begin(), clean.log.end(), Call::Write), 5);

    for (int step = 1; step <= static_cast<int>(clean.log.size()); ++step) {
        SCOPED_TRACE("crash before step " + std::to_string(step) + ", " + CallName(clean.log[step - 1]));
        WriteFile(Path(), oldContent);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaultyCalls calls;
            calls.maxWrite = 5;
            calls.crashBefore = step;
            ReplaceFile(Path(), kLimit, Gives(newContent), calls);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), FaultyCalls::kCrashed);
        EXPECT_EQ(ReadFile(Path()), step > renameStep ? newContent : oldContent);

        // What the crash left behind (a temporary file, the lock) does not
        // hinder the next write, which clears it up.
        const ReplaceResult next = ReplaceFile(Path(), kLimit, Gives("next\r\n"));
        EXPECT_TRUE(next.written) << next.problem;
        EXPECT_EQ(ReadFile(Path()), "next\r\n");
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"Settings.pref"});
    }
}

TEST_F(ReplaceFileTest, NewFileAndUnchangedContent)
{
    // A missing file is created with the usual permissions.
    const mode_t mask = ::umask(022);
    ReplaceResult result = ReplaceFile(Path(), kLimit, Gives(oldContent));
    ::umask(mask);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(ReadFile(Path()), oldContent);
    EXPECT_EQ(Mode(Path()), 0644u);

    // The same content again is not written at all: no temporary file is made.
    struct stat before {};
    ::stat(Path().c_str(), &before);
    FaultyCalls calls;
    result = ReplaceFile(Path(), kLimit, Gives(oldContent), calls);
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(result.problem.empty());
    EXPECT_EQ(std::count(calls.log.begin(), calls.log.end(), Call::Open), 1); // the folder only
    struct stat after {};
    ::stat(Path().c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(ReplaceFileTest, WhatIsNotAReadableRegularFileIsLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::size_t limit;
    } cases[] = {
        {"a folder", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, kLimit},
        {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0444); }, kLimit},
        {"a file over the limit", [](const std::string& p) { WriteFile(p, std::string(17, 'x')); }, 16},
        {"a symbolic link to nothing",
         [](const std::string& p) { ASSERT_EQ(::symlink("elsewhere/missing.pref", p.c_str()), 0); }, kLimit},
        {"a symbolic link into a loop", [](const std::string& p) { ASSERT_EQ(::symlink(p.c_str(), p.c_str()), 0); },
         kLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string path = folder.path() + "/Settings.pref";
        c.make(path);
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const ReplaceResult result = ReplaceFile(path, c.limit, Gives(newContent));
        EXPECT_FALSE(result.written);
        EXPECT_FALSE(result.problem.empty());
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_mode, after.st_mode);
        EXPECT_EQ(before.st_size, after.st_size);
        EXPECT_EQ(Listing(folder.path()), std::vector<std::string>{"Settings.pref"});
    }
}

TEST_F(ReplaceFileTest, SymbolicLinkStaysALinkAndItsTargetIsReplaced)
{
    // A link to a link to the real file in a dotfile folder elsewhere.
    const std::string dotfiles = dir.path() + "/dotfiles";
    const std::string config = dir.path() + "/config";
    ::mkdir(dotfiles.c_str(), 0755);
    ::mkdir(config.c_str(), 0755);
    WriteFile(dotfiles + "/Settings.pref", oldContent);
    ::chmod((dotfiles + "/Settings.pref").c_str(), 0600);
    ASSERT_EQ(::symlink("Settings.pref", (dotfiles + "/current.pref").c_str()), 0);
    ASSERT_EQ(::symlink("../dotfiles/current.pref", (config + "/Settings.pref").c_str()), 0);

    const ReplaceResult result = ReplaceFile(config + "/Settings.pref", kLimit, Gives(newContent));
    EXPECT_TRUE(result.written) << result.problem;

    char link[256] = {};
    ASSERT_GT(::readlink((config + "/Settings.pref").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "../dotfiles/current.pref");
    ASSERT_GT(::readlink((dotfiles + "/current.pref").c_str(), link, sizeof link - 1), 0);
    EXPECT_EQ(ReadFile(dotfiles + "/Settings.pref"), newContent);
    EXPECT_EQ(Mode(dotfiles + "/Settings.pref"), 0600u);
    EXPECT_EQ(Listing(config), std::vector<std::string>{"Settings.pref"});
    EXPECT_EQ(Listing(dotfiles), (std::vector<std::string>{"Settings.pref", "current.pref"}));
}

// Signals on one pipe when it reaches the rename, then waits on another.
class PausingCalls : public FileCalls {
public:
    PausingCalls(int reached, int resume) : reached_(reached), resume_(resume) {}
    int Rename(const char* from, const char* to) override
    {
        char c = 'r';
        if (::write(reached_, &c, 1) != 1 || ::read(resume_, &c, 1) != 1) ::_exit(3);
        return FileCalls::Rename(from, to);
    }

private:
    int reached_;
    int resume_;
};

TEST_F(ReplaceFileTest, TwoWritersInTwoProcessesWaitForEachOther)
{
    WriteFile(Path(), "start\n");
    int reached[2], resume[2];
    ASSERT_EQ(::pipe(reached), 0);
    ASSERT_EQ(::pipe(resume), 0);

    // The first writer stops inside the lock, with its new content made
    // from the file as it was.
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        PausingCalls calls(reached[1], resume[0]);
        ::_exit(ReplaceFile(Path(), kLimit, Appends("first\n"), calls).written ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(reached[0], &c, 1), 1);

    // The second must wait for it, and then start from what it wrote.
    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) ::_exit(ReplaceFile(Path(), kLimit, Appends("second\n")).written ? 0 : 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool waited = ::waitpid(second, nullptr, WNOHANG) == 0;
    EXPECT_TRUE(waited) << "the second writer did not wait for the lock";
    c = 'g';
    ASSERT_EQ(::write(resume[1], &c, 1), 1);

    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (waited) {
        ASSERT_EQ(::waitpid(second, &status, 0), second);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ReadFile(Path()), "start\nfirst\nsecond\n");
    for (int fd : {reached[0], reached[1], resume[0], resume[1]}) ::close(fd);
}

// A lock that another program keeps (a stuck writer, another user's flock
// on a folder he may open) is waited for only a short while: the write gives
// up, says why and leaves the file as it was, and a termination request
// ends the wait at once.
TEST_F(ReplaceFileTest, ALockHeldElsewhereIsGivenUpAfterAShortWait)
{
    WriteFile(Path(), "start\n");
    const std::string folder = Path().substr(0, Path().rfind('/'));
    const int holder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const ReplaceResult result = ReplaceFile(Path(), kLimit, Appends("more\n"));
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.reason, "another program holds the lock on the folder");
    EXPECT_EQ(result.problem, "another program holds the lock on the folder " + folder);
    EXPECT_EQ(ReadFile(Path()), "start\n");

    // Asked to end (in a process of its own, whose signals it watches), it does not wait.
    const pid_t ending = ::fork();
    ASSERT_GE(ending, 0);
    if (ending == 0) {
        platform::WatchTerminationRequests();
        ::raise(SIGTERM);
        const ReplaceResult asked = ReplaceFile(Path(), kLimit, Appends("more\n"));
        ::_exit(!asked.written && asked.reason == "the program is ending" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(ending, &status, 0), ending);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "waited on, or a wrong reason";
    EXPECT_EQ(ReadFile(Path()), "start\n");
    ::close(holder);
}

} // namespace
