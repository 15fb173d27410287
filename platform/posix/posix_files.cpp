// Files and folders on Linux: the XDG configuration folder, sizes, directory creation.
#include "platform/files.h"

#include "platform/log.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The characters are a set, each matched alone. The first character always stays: "/a//" becomes
// "/a", "///" becomes "/", and empty text stays empty.
std::string StripTrailing(std::string path, const char* characters)
{
    while (path.size() > 1 && std::string(characters).find(path.back()) != std::string::npos) path.pop_back();
    return path;
}

// An absolute folder with one trailing "/"; the empty text for anything else.
std::string AbsoluteFolder(const char* folder)
{
    // An unset variable arrives here as null; an empty one fails the second test, its first
    // character being the closing NUL.
    if (folder == nullptr || folder[0] != '/') return "";
    std::string stripped = StripTrailing(folder, "/");
    return stripped == "/" ? stripped : stripped + "/";
}

// The home folder the password database gives the user we run as.
std::string HomeFromPasswordDatabase()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error;
    // getpwuid_r returns its error instead of setting errno. ERANGE means the buffer is too small:
    // from 16384 bytes it doubles up to six times, and the try at 1 MiB is the last.
    while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || found == nullptr) return "";
    // pw_dir points into buffer, so the folder is copied into a string before the buffer goes.
    return AbsoluteFolder(entry.pw_dir);
}

} // namespace

std::string UserConfigFolder()
{
    std::string folder = AbsoluteFolder(std::getenv("XDG_CONFIG_HOME"));
    if (!folder.empty()) return folder;
    std::string home = AbsoluteFolder(std::getenv("HOME"));
    if (home.empty()) home = HomeFromPasswordDatabase();
    if (!home.empty()) return home + ".config/";
    static bool said = false;
    if (!said) {
        said = true;
        Log("no settings file: neither XDG_CONFIG_HOME nor HOME names an absolute folder, "
            "and the password database names no home folder");
    }
    return "";
}

std::int64_t FileSize(const std::string& path)
{
    // With its slash left on, the path of an ordinary file would fail in stat. A missing file
    // gives -1, a folder -2.
    std::string p = StripTrailing(path, "/\\");
    struct stat st {};
    if (p.empty() || ::stat(p.c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) return -2;
    return static_cast<std::int64_t>(st.st_size);
}

void GiveSettingsFolderItsAccess(const std::string& path)
{
    // A trailing slash would make open follow a symbolic link in spite of O_NOFOLLOW.
    const std::string folder = StripTrailing(path, "/");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Checked and changed through the one descriptor, so both concern the same folder. The owner's
    // bits stay as they are: 0755 becomes 0700, 0550 becomes 0500.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0077) != 0 &&
        ::fchmod(fd, st.st_mode & 07700) != 0)
        LogErrno("cannot make the settings folder %s private", folder.c_str());
    ::close(fd);
}

int CreateDirectory(const std::string& path)
{
    std::string p = StripTrailing(path, " /\\");
    if (p.empty()) return 0;
    // A configuration folder that does not exist yet is made on the way,
    // private as configuration folders are.
    for (std::size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1)) {
        // In "/a//b" the second slash names no new folder.
        if (p[slash - 1] == '/') continue;
        if (::mkdir(p.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return 0;
    }
    // Unlike a parent, a last folder that already exists gives 0: 1 means it was made now.
    return ::mkdir(p.c_str(), 0700) == 0 ? 1 : 0;
}

} // namespace platform
