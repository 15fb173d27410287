// One idle watcher per user and session: a private lock file named after the session.
#include "platform/backends.h"
#include "platform/instance_lock.h"
#include "platform/posix/posix_lock_file.h"

namespace platform {

bool HoldWatcherLock(const std::string& session)
{
    static PrivateLockFile file("idle watcher lock", "");
    return file.TryHold(WatcherLockFileName(session));
}

} // namespace platform
