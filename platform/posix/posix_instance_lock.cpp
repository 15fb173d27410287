// The full-screen scene's instance lock on Linux: a private lock file named after the display.
#include "platform/backends.h"
#include "platform/instance_lock.h"
#include "platform/posix/posix_lock_file.h"

namespace platform {

namespace {

class PosixInstanceLock final : public InstanceLock {
public:
    explicit PosixInstanceLock(std::string fallbackParent) : file_("instance lock", std::move(fallbackParent)) {}

    bool TryHoldInstance(const std::string& display) override { return file_.TryHold(InstanceLockFileName(display)); }

private:
    PrivateLockFile file_;
};

} // namespace

InstanceLock& NativeInstanceLockBackend()
{
    static PosixInstanceLock lock("");
    return lock;
}

std::unique_ptr<InstanceLock> NewPosixInstanceLock(const std::string& fallbackParent)
{
    return std::make_unique<PosixInstanceLock>(fallbackParent);
}

} // namespace platform
