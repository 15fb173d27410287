// A lock between the program's processes: flock on a file in $XDG_RUNTIME_DIR or a private folder of ours in the temporary or the cache folder.
#include "platform/posix/posix_lock_file.h"

#include "platform/log.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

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

// A folder text without its trailing slashes ("/" stays "/").
std::string WithoutTrailingSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The home folder the password database gives the user we run as; empty when it names none.
std::string HomeOfThisUser()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error;
    while ((error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] != '/') return "";
    return entry.pw_dir;
}

// The user's cache folder: $XDG_CACHE_HOME when absolute, else .cache in the
// home folder ($HOME when absolute, else the password database's); empty
// when none can be named.
std::string UserCacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return WithoutTrailingSlashes(cache);
    const char* home = std::getenv("HOME");
    std::string folder = home && home[0] == '/' ? home : HomeOfThisUser();
    if (folder.empty()) return "";
    return WithoutTrailingSlashes(folder) + "/.cache";
}

// Whether an opened folder is ours alone: a directory this user owns that
// nobody else may enter, read or write.
bool IsPrivateFolder(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

// What listening on the lock's socket found.
enum class Presence {
    Shown,          // we listen on it now
    ShownElsewhere, // a process of this user does
    NotShown,       // neither: no socket, or another user holds the name
};

// The socket's address in the abstract name space: the user and a hash
// (FNV-1a) of the lock file's path, so that instances that use the same
// lock file, and only those, meet there.
sockaddr_un PresenceAddress(const std::string& path, socklen_t& length)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
    char text[80];
    const int n = std::snprintf(text, sizeof text, "hollyvane-christmas/%u/%016llx", static_cast<unsigned>(::geteuid()),
                                static_cast<unsigned long long>(hash));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading NUL puts the name in the abstract name space: no file, and
    // it goes with the last process that holds it.
    std::memcpy(address.sun_path + 1, text, static_cast<std::size_t>(n));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(n));
    return address;
}

// Whether the process listening at the address runs as this user: its
// credentials, read from a connection to it (which it never accepts). Each
// such connection stays in its queue; a queue that is full (thousands of
// instances have asked) is taken for ours, so that never two run.
bool ListenerIsThisUser(const sockaddr_un& address, socklen_t length)
{
    Descriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (probe.fd < 0) return false;
    if (::connect(probe.fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return errno == EAGAIN;
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(probe.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Listens on the lock's socket; its descriptor in fd when Shown, why when NotShown.
Presence ShowPresence(const std::string& path, int& fd, std::string& why)
{
    socklen_t length = 0;
    const sockaddr_un address = PresenceAddress(path, length);
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.fd >= 0 && ::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        ::listen(listener.fd, SOMAXCONN) == 0) {
        fd = listener.fd;
        listener.fd = -1;
        return Presence::Shown;
    }
    const bool inUse = listener.fd >= 0 && errno == EADDRINUSE;
    why = std::strerror(errno);
    if (inUse && ListenerIsThisUser(address, length)) return Presence::ShownElsewhere;
    if (inUse) why = "its socket's name is held by another user";
    return Presence::NotShown;
}

} // namespace

PrivateLockFile::PrivateLockFile(const char* what, std::string fallbackParent)
    : what_(what), fallbackParent_(std::move(fallbackParent))
{
}

PrivateLockFile::~PrivateLockFile()
{
    Release();
}

bool PrivateLockFile::TryHold(const std::string& name)
{
    if (held_) return true;
    std::string folder;
    int fd = -1;
    const FileLock file = TakeFile(name, folder, fd);
    if (file == FileLock::HeldElsewhere) return false;
    // The socket is taken by every instance, so that one that cannot use the
    // file finds those that can, and they it.
    std::string why;
    const Presence presence = ShowPresence(folder + "/" + name, socket_, why);
    if (presence == Presence::ShownElsewhere) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (presence == Presence::NotShown && file == FileLock::Unusable && FirstReport(kNoSocket))
        Log("%s: no other instance can be found either (%s); running as the only one", what_, why.c_str());
    fd_ = fd;
    held_ = true;
    return true;
}

void PrivateLockFile::Release()
{
    if (fd_ >= 0) ::close(fd_);
    if (socket_ >= 0) ::close(socket_);
    fd_ = socket_ = -1;
    held_ = false;
}

// Takes the flock on the file in the lock folder; its descriptor in fd when
// taken. Unusable (reported once) when there is no folder, or the file
// cannot be opened or locked; folder names the folder even then.
PrivateLockFile::FileLock PrivateLockFile::TakeFile(const std::string& name, std::string& folder, int& fd)
{
    Descriptor dir(OpenFolder(folder));
    if (dir.fd < 0) return FileLock::Unusable;
    // The file itself may be left from an earlier run: only the flock on
    // it counts, and that ends with the process that held it.
    fd = ::openat(dir.fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (FirstReport(kCannotLock)) LogErrno("%s: cannot open %s/%s", what_, folder.c_str(), name.c_str());
        return FileLock::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        if (!heldElsewhere && FirstReport(kCannotLock))
            LogErrno("%s: cannot lock %s/%s", what_, folder.c_str(), name.c_str());
        ::close(fd);
        fd = -1;
        return heldElsewhere ? FileLock::HeldElsewhere : FileLock::Unusable;
    }
    return FileLock::Taken;
}

// The folder for the lock file, opened; -1 (reported) when there is none
// fit for it. Each is one that no other user can make, enter or change,
// for a folder anyone could reach would let them hold every instance's
// lock, or keep every instance from taking it: $XDG_RUNTIME_DIR, which
// the session makes ours with mode 0700, checked all the same; else our
// own folder in the temporary folder; else, when someone else holds that
// name there, our own folder in the cache folder.
int PrivateLockFile::OpenFolder(std::string& folder)
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && runtimeDir[0] == '/') {
        folder = runtimeDir;
        int fd = ::open(runtimeDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700) return fd;
        if (fd < 0 && FirstReport(kRuntimeDirRefused))
            LogErrno("%s: XDG_RUNTIME_DIR %s cannot be opened, so it is not used", what_, runtimeDir);
        else if (fd >= 0 && FirstReport(kRuntimeDirRefused))
            Log("%s: XDG_RUNTIME_DIR %s is not a folder of this user with mode 0700, so it is not used", what_,
                runtimeDir);
        if (fd >= 0) ::close(fd);
    }

    const char* temporary = std::getenv("TMPDIR");
    const std::string parent = !fallbackParent_.empty()           ? fallbackParent_
                               : temporary && temporary[0] == '/' ? WithoutTrailingSlashes(temporary)
                                                                  : "/tmp";
    folder = parent + "/hollyvane-christmas-" + std::to_string(::geteuid());
    std::string why;
    int fd = OpenPrivateFolder(folder, why);
    if (fd >= 0) return fd;

    const std::string refused = folder;
    const std::string cache = UserCacheFolder();
    if (!cache.empty()) {
        // A cache folder that is missing is made as the XDG rules ask, for this user only.
        if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
            if (FirstReport(kNoFolder))
                LogErrno("%s: %s: %s, and cannot make %s", what_, refused.c_str(), why.c_str(), cache.c_str());
            return -1;
        }
        folder = cache + "/hollyvane-christmas";
        std::string cacheWhy;
        fd = OpenPrivateFolder(folder, cacheWhy);
        if (fd >= 0) {
            if (FirstReport(kFallbackRefused))
                Log("%s: %s: %s; the lock is kept in %s instead", what_, refused.c_str(), why.c_str(), folder.c_str());
            return fd;
        }
        if (FirstReport(kNoFolder))
            Log("%s: %s: %s, and %s: %s", what_, refused.c_str(), why.c_str(), folder.c_str(), cacheWhy.c_str());
        return -1;
    }
    if (FirstReport(kNoFolder))
        Log("%s: %s: %s, and no cache folder can be named", what_, refused.c_str(), why.c_str());
    return -1;
}

// Makes the folder with mode 0700 when it is missing and opens it; -1 and
// why when it cannot be made or opened, or is not ours alone. The check is
// made on the opened folder itself, so nothing can be swapped in between.
int PrivateLockFile::OpenPrivateFolder(const std::string& folder, std::string& why)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::string("cannot make it: ") + std::strerror(errno);
        return -1;
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot open it: ") + std::strerror(errno);
        return -1;
    }
    if (!IsPrivateFolder(fd)) {
        ::close(fd);
        why = "not a private folder of this user";
        return -1;
    }
    return fd;
}

bool PrivateLockFile::FirstReport(Report report)
{
    bool first = (reported_ & report) == 0;
    reported_ |= report;
    return first;
}

} // namespace platform
