// Reading and replacing small files with POSIX calls: non-blocking reads, and a synced temporary file renamed over the old one under a folder lock.
#include "platform/posix/posix_atomic_write.h"

#include "platform/termination.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int FileCalls::Open(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}
ssize_t FileCalls::Write(int fd, const void* data, std::size_t size)
{
    return ::write(fd, data, size);
}
int FileCalls::Fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}
int FileCalls::Fsync(int fd)
{
    return ::fsync(fd);
}
int FileCalls::Close(int fd)
{
    return ::close(fd);
}
int FileCalls::Rename(const char* from, const char* to)
{
    return ::rename(from, to);
}
int FileCalls::Unlink(const char* path)
{
    return ::unlink(path);
}
int FileCalls::Flock(int fd, int operation)
{
    return ::flock(fd, operation);
}

namespace {

// "<what> <path>: <the reason errno gives>", with errno as it was on entry.
void Fail(ReplaceResult& result, const std::string& what, const std::string& path)
{
    result.reason = std::strerror(errno);
    result.problem = what + " " + path + ": " + result.reason;
}

// A problem whose whole text says why.
void Fail(ReplaceResult& result, const std::string& why)
{
    result.problem = why;
    result.reason = why;
}

void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// The file a write must replace: the path itself, or the final target when
// the path is a symbolic link (the link stays as it is). False with a
// problem for a link to nothing or a link that cannot be followed.
bool FileToReplace(const std::string& path, std::string& target, ReplaceResult& result)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        target = path;
        return true;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        if (errno == ENOENT) {
            Fail(result, "a symbolic link to nothing");
        } else {
            Fail(result, "following the symbolic link", path);
        }
        return false;
    }
    target = resolved;
    std::free(resolved);
    return true;
}

// Writes all of bytes, however many calls the system takes for it.
bool WriteAll(FileCalls& calls, int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = calls.Write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO; // a regular file that takes nothing will never take the rest
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes bytes to a new temporary file beside target and renames it over
// target. On failure before the rename the temporary file is removed.
ReplaceResult WriteAndRename(FileCalls& calls, int folderFd, const std::string& target, const SmallFile& current,
                             const std::string& bytes)
{
    ReplaceResult result;
    const std::string temporary = TemporaryFileFor(target);
    // Only a writer holding the lock uses this name, so whatever has it now
    // was left by a crash.
    calls.Unlink(temporary.c_str());
    const int fd = calls.Open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        Fail(result, "creating", temporary);
        return result;
    }
    bool open = true;
    if (current.state == SmallFileState::Read && calls.Fchmod(fd, static_cast<mode_t>(current.mode)) != 0) {
        Fail(result, "setting the permissions of", temporary);
    } else if (!WriteAll(calls, fd, bytes)) {
        Fail(result, "writing", temporary);
    } else if (calls.Fsync(fd) != 0) {
        Fail(result, "syncing", temporary);
    } else {
        open = false;
        if (calls.Close(fd) != 0) {
            Fail(result, "closing", temporary);
        } else if (calls.Rename(temporary.c_str(), target.c_str()) != 0) {
            Fail(result, "renaming " + temporary + " to", target);
        } else {
            result.written = true;
        }
    }
    if (!result.written) {
        if (open) calls.Close(fd);
        calls.Unlink(temporary.c_str());
        return result;
    }
    // The rename is only durable once the folder is.
    if (calls.Fsync(folderFd) != 0) {
        std::string folder, name;
        SplitPath(target, folder, name);
        Fail(result, "written, but syncing its folder", folder);
    }
    return result;
}

// How long a save waits for another writer to give the folder's lock up:
// each of the program's writers holds it only to read, change and write a
// small file, so a lock held longer is somebody else's doing.
constexpr int kLockWaitMilliseconds = 500;
constexpr int kLockRetryMilliseconds = 10;

// Takes the exclusive lock on the folder without waiting for ever: tries,
// then tries again for a short while, until the lock is had, another error
// comes, the wait is over or the program is asked to end (the wait wakes
// for that at once). False with the problem set when the lock was not had.
bool LockFolder(FileCalls& calls, int folderFd, const std::string& folder, ReplaceResult& result)
{
    for (int waited = 0;;) {
        if (calls.Flock(folderFd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            Fail(result, "locking the folder", folder);
            return false;
        }
        if (TerminationRequested()) {
            Fail(result, "the program is ending");
            return false;
        }
        if (waited >= kLockWaitMilliseconds) {
            Fail(result, "another program holds the lock on the folder");
            result.problem += " " + folder;
            return false;
        }
        struct pollfd end = {TerminationDescriptor(), POLLIN, 0};
        ::poll(&end, end.fd >= 0 ? 1 : 0, kLockRetryMilliseconds);
        waited += kLockRetryMilliseconds;
    }
}

} // namespace

std::string TemporaryFileFor(const std::string& path)
{
    std::string folder, name;
    SplitPath(path, folder, name);
    return (folder == "/" ? "" : folder) + "/." + name + ".new";
}

SmallFile ReadSmallFile(const std::string& path, std::size_t limit)
{
    SmallFile file;
    // Non-blocking, so that a FIFO without a writer cannot hold us in open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return file;
        file.state = SmallFileState::Unreadable;
        file.problem = std::strerror(errno);
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        file.state = SmallFileState::Unreadable;
        file.problem = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        file.state = SmallFileState::NotRegular;
        file.problem = "not a regular file";
    } else if (static_cast<std::uint64_t>(st.st_size) > limit) {
        file.state = SmallFileState::TooLarge;
    } else {
        file.state = SmallFileState::Read;
        file.bytes.reserve(static_cast<std::size_t>(st.st_size));
        // The file may grow while it is read: never take in more than limit + 1 bytes.
        char buffer[65536];
        while (file.bytes.size() <= limit) {
            const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit + 1 - file.bytes.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                file.state = SmallFileState::Unreadable;
                file.problem = std::strerror(errno);
                break;
            }
            if (n == 0) break;
            file.bytes.append(buffer, static_cast<std::size_t>(n));
        }
        if (file.state == SmallFileState::Read && file.bytes.size() > limit) file.state = SmallFileState::TooLarge;
    }
    if (file.state == SmallFileState::TooLarge) file.problem = "larger than " + std::to_string(limit) + " bytes";
    if (file.state == SmallFileState::Read) {
        file.mode = st.st_mode & 07777;
        // A file that nobody may write stays unwritten, even for a privileged user.
        file.writable = (st.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    } else {
        std::string().swap(file.bytes);
    }
    ::close(fd);
    return file;
}

ReplaceResult ReplaceFile(const std::string& path, std::size_t limit, const FileEdit& edit, FileCalls& calls)
{
    ReplaceResult result;
    std::string target;
    if (path.empty()) {
        Fail(result, "no file named");
        return result;
    }
    if (!FileToReplace(path, target, result)) return result;

    std::string folder, name;
    SplitPath(target, folder, name);
    const int folderFd = calls.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folderFd < 0) {
        Fail(result, "opening the folder", folder);
        return result;
    }
    // Read, change and write as one step against every other writer: each
    // starts from what the one before it left.
    if (LockFolder(calls, folderFd, folder, result)) {
        const SmallFile current = ReadSmallFile(target, limit);
        std::string replacement;
        if (current.state != SmallFileState::Read && current.state != SmallFileState::Missing) {
            result.problem = target == path ? current.problem : "its target " + target + ": " + current.problem;
            result.reason = current.problem;
        } else if (!edit(current, replacement, result.problem)) {
            result.reason = result.problem; // the edit said why, in few words
        } else if (current.state != SmallFileState::Read || replacement != current.bytes) {
            result = WriteAndRename(calls, folderFd, target, current, replacement);
        }
    }
    calls.Close(folderFd); // releases the lock
    return result;
}

ReplaceResult ReplaceFile(const std::string& path, std::size_t limit, const FileEdit& edit)
{
    FileCalls calls;
    return ReplaceFile(path, limit, edit, calls);
}

} // namespace platform
