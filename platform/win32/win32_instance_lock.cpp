// The full-screen scene's instance lock on Windows: a named mutex of the user's session and desktop, which the system gives up when its holder ends.
#include "platform/backends.h"
#include "platform/instance_lock.h"
#include "platform/log.h"
#include "platform/win32/win32.h"

namespace platform {

namespace {

// The name of the desktop this thread draws on ("Default", or the
// screen-saver desktop of a password-protected saver); "" when it cannot be read.
std::string ThreadDesktopName()
{
    HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
    wchar_t name[256] = {};
    DWORD needed = 0;
    if (!desktop || !GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof name - sizeof name[0], &needed))
        return "";
    return Narrow(name);
}

class Win32InstanceLock final : public InstanceLock {
public:
    bool TryHoldInstance(const std::string& display) override
    {
        if (held_) return true;
        if (!mutex_) {
            // "Local\": one name space per session; within it, one scene per desktop.
            const std::string where = display.empty() ? ThreadDesktopName() : display;
            mutex_ = CreateMutexW(nullptr, FALSE, Widen("Local\\" + InstanceLockFileName(where)).c_str());
            if (!mutex_) {
                if (!reported_) Log("instance lock: the named mutex could not be made (error %lu)", GetLastError());
                reported_ = true;
                return true;
            }
        }
        // An abandoned mutex is one whose holder ended without giving it up: it is ours now.
        const DWORD result = WaitForSingleObject(mutex_, 0);
        held_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        return held_;
    }

private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
    bool reported_ = false;
};

} // namespace

InstanceLock& NativeInstanceLockBackend()
{
    static Win32InstanceLock lock;
    return lock;
}

// Windows has no X display names.
std::string LockDisplayName(const std::string& display)
{
    return display;
}

} // namespace platform
