// The music lock over a named mutex of the user's session: the system gives it up when its holder ends, however it ends.
#include "platform/backends.h"
#include "platform/log.h"
#include "platform/music_lock.h"
#include "platform/win32/win32.h"

namespace platform {

namespace {

class Win32MusicLock final : public MusicLock {
public:
    bool TryHoldMusic(const std::string& display) override
    {
        if (held_) return true;
        if (!mutex_) {
            // "Local\": one name space per session; the rest as the lock file is named on Linux.
            mutex_ = CreateMutexW(nullptr, FALSE, Widen("Local\\" + MusicLockFileName(display)).c_str());
            if (!mutex_) {
                if (!reported_) Log("music lock: the named mutex could not be made (error %lu)", GetLastError());
                reported_ = true;
                return true;
            }
        }
        // An abandoned mutex is one whose holder ended without giving it up: it is ours now.
        const DWORD result = WaitForSingleObject(mutex_, 0);
        held_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        return held_;
    }

    void ReleaseMusic() override
    {
        if (!held_) return;
        ReleaseMutex(mutex_);
        held_ = false;
    }

private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
    bool reported_ = false;
};

} // namespace

MusicLock& NativeMusicLockBackend()
{
    static Win32MusicLock lock;
    return lock;
}

} // namespace platform
