// The user's runtime folder found where a host cleared the environment, for the sound server and the locks.
#include "platform/posix/posix_runtime_folder.h"

#include "platform/system.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string UserRuntimeFolder(const std::string& parent)
{
    const std::string folder = parent + "/" + std::to_string(::geteuid());
    // Checked on the opened folder itself, so that nothing can be swapped in between.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat st {};
    const bool fit =
        ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
    ::close(fd);
    return fit ? folder : "";
}

bool SetMissingRuntimeFolder(const std::string& parent)
{
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (given && given[0] == '/') return false;
    const std::string folder = UserRuntimeFolder(parent);
    return !folder.empty() && ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) == 0;
}

// The sound server listens in the runtime folder (PulseAudio's and
// PipeWire's pulse/native, PipeWire's own pipewire-0), and the locks are
// kept there: with XDG_RUNTIME_DIR set back, the sound library finds the
// session's server as any program of the session would, whichever server
// it is, and so do the programs we start.
void PrepareSessionEnvironment()
{
    SetMissingRuntimeFolder();
}

} // namespace platform
