// Inside the POSIX backend: a lock between the program's processes, flock on a file in a folder no other user can reach.
#pragma once

#include <string>

namespace platform {

// One lock file of this process. The file lies in $XDG_RUNTIME_DIR when that
// is an absolute path to a folder of this user with mode 0700 (any other is
// reported and not used), else in a private folder hollyvane-christmas-<uid>
// of the fallback parent, which it makes with mode 0700 and refuses when it
// is not a directory of this user that nobody else may enter; when someone
// else has taken that name, in a private folder hollyvane-christmas of the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache), said once. The lock
// is the flock on the file: it goes with the process, SIGKILL included, and
// a file left behind by an earlier run does not matter.
//
// Beside the file, the holder listens on a socket in the abstract name space
// named after the user and the file's path (it too goes with the process),
// so that the lock is still found when the file cannot be used: a directory
// or a link at its name, a file that cannot be opened or locked, no folder
// fit for it. An instance that cannot take the file then holds only the
// socket, and an instance whose socket's name is held by a process of this
// user (its credentials say so) counts the lock as held elsewhere. A name
// held by another user proves nothing: that instance reports the failure
// once and runs as if it were the only one.
//
// Left out: processes on other machines that show on the same display (each
// machine locks in its own folders), and processes of one user started with
// different XDG_RUNTIME_DIR or TMPDIR values.
class PrivateLockFile {
public:
    // what begins each report ("music lock"); fallbackParent is the folder the
    // private fallback folder is made in, "" for $TMPDIR when that is
    // absolute, else /tmp.
    PrivateLockFile(const char* what, std::string fallbackParent);
    ~PrivateLockFile();
    PrivateLockFile(const PrivateLockFile&) = delete;
    PrivateLockFile& operator=(const PrivateLockFile&) = delete;

    // Tries, without waiting, to hold the lock on the file name (a name
    // without a folder). True while held, at once when it already was; false
    // while another process holds it (the file, or, where the file cannot be
    // used, the socket). When neither can be had and no other instance can
    // be proved, the failure is reported once per kind and the answer is
    // true.
    bool TryHold(const std::string& name);
    // Gives the lock up; nothing when not held.
    void Release();

private:
    // What has been reported, each once per run rather than at every retry.
    enum Report : unsigned {
        kRuntimeDirRefused = 1,
        kFallbackRefused = 2,
        kNoFolder = 4,
        kCannotLock = 8,
        kNoSocket = 16,
    };

    // What taking the file's lock gave.
    enum class FileLock { Taken, HeldElsewhere, Unusable };
    FileLock TakeFile(const std::string& name, std::string& folder, int& fd);
    int OpenFolder(std::string& folder);
    static int OpenPrivateFolder(const std::string& folder, std::string& why);
    bool FirstReport(Report report);

    const char* what_;
    std::string fallbackParent_;
    int fd_ = -1;
    int socket_ = -1; // the listening socket that shows the lock is held
    bool held_ = false;
    unsigned reported_ = 0;
};

} // namespace platform
