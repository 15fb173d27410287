// The POSIX calls that replacing a file makes, as an interface that tests fill with faults.
#pragma once

#include "platform/atomic_write.h"

#include <sys/types.h>

namespace platform {

// Each call does what the system call of its name does, and fails the same
// way (-1 and errno). The real calls are the default.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* data, std::size_t size);
    virtual int Fchmod(int fd, mode_t mode);
    virtual int Fsync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
    virtual int Flock(int fd, int operation);
};

// ReplaceFile through the given calls. The steps, in order: open the folder,
// lock it, remove a temporary file a crash left behind, create the temporary
// file, give it the old file's permission bits (when there is an old file),
// write (as many calls as it takes), sync, close, rename it over the file,
// sync the folder, close the folder.
ReplaceResult ReplaceFile(const std::string& path, std::size_t limit, const FileEdit& edit, FileCalls& calls);

// The temporary file's name beside the file at path: ".<name>.new".
std::string TemporaryFileFor(const std::string& path);

} // namespace platform
