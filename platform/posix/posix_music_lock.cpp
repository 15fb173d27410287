// The music lock on Linux: a private lock file named after the display.
#include "platform/backends.h"
#include "platform/music_lock.h"
#include "platform/posix/posix_lock_file.h"

namespace platform {

namespace {

class PosixMusicLock final : public MusicLock {
public:
    explicit PosixMusicLock(std::string fallbackParent) : file_("music lock", std::move(fallbackParent)) {}

    bool TryHoldMusic(const std::string& display) override { return file_.TryHold(MusicLockFileName(display)); }
    void ReleaseMusic() override { file_.Release(); }

private:
    PrivateLockFile file_;
};

} // namespace

MusicLock& NativeMusicLockBackend()
{
    static PosixMusicLock lock("");
    return lock;
}

std::unique_ptr<MusicLock> NewPosixMusicLock(const std::string& fallbackParent)
{
    return std::make_unique<PosixMusicLock>(fallbackParent);
}

} // namespace platform
