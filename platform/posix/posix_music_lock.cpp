// The music lock over flock, in $XDG_RUNTIME_DIR or a private folder under /tmp.
#include "platform/backends.h"
#include "platform/log.h"
#include "platform/music_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes a file descriptor when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

class PosixMusicLock final : public MusicLock {
public:
    explicit PosixMusicLock(std::string fallbackParent) : fallbackParent_(std::move(fallbackParent)) {}
    ~PosixMusicLock() override { ReleaseMusic(); }

    bool TryHoldMusic(const std::string& display) override
    {
        if (fd_ >= 0) return true;
        std::string name = MusicLockFileName(display);
        std::string folder;
        Descriptor dir(OpenFolder(folder));
        if (dir.fd < 0) return true;
        // The file itself may be left from an earlier run: only the flock on
        // it counts, and that ends with the process that held it.
        int fd = ::openat(dir.fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (FirstReport()) LogErrno("music lock: cannot open %s/%s", folder.c_str(), name.c_str());
            return true;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            bool heldElsewhere = errno == EWOULDBLOCK;
            if (!heldElsewhere && FirstReport())
                LogErrno("music lock: cannot lock %s/%s", folder.c_str(), name.c_str());
            ::close(fd);
            return !heldElsewhere;
        }
        fd_ = fd;
        return true;
    }

    void ReleaseMusic() override
    {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
    }

private:
    // The folder for the lock file, opened; -1 (reported) when there is none fit for it.
    int OpenFolder(std::string& folder)
    {
        const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
        if (runtimeDir && runtimeDir[0] == '/') {
            folder = runtimeDir;
            int fd = ::open(runtimeDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 && FirstReport()) LogErrno("music lock: cannot open %s", runtimeDir);
            return fd;
        }
        folder = fallbackParent_ + "/hollyvane-christmas-" + std::to_string(::geteuid());
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            if (FirstReport()) LogErrno("music lock: cannot make %s", folder.c_str());
            return -1;
        }
        // Anyone may make this name under /tmp first: use it only when it
        // is a real directory of ours that nobody else may enter, checked on
        // the opened folder itself so it cannot be swapped in between.
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (FirstReport()) LogErrno("music lock: cannot open %s", folder.c_str());
            return -1;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0) {
            ::close(fd);
            if (FirstReport()) Log("music lock: %s: not a private folder of this user", folder.c_str());
            return -1;
        }
        return fd;
    }

    // A failure is reported once per run, not at every retry.
    bool FirstReport()
    {
        bool first = !reported_;
        reported_ = true;
        return first;
    }

    std::string fallbackParent_;
    int fd_ = -1;
    bool reported_ = false;
};

} // namespace

MusicLock& NativeMusicLockBackend()
{
    static PosixMusicLock lock("/tmp");
    return lock;
}

std::unique_ptr<MusicLock> NewPosixMusicLock(const std::string& fallbackParent)
{
    return std::make_unique<PosixMusicLock>(fallbackParent);
}

} // namespace platform
