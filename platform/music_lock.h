// One music stream per user and display: the lock held by the one instance that plays the music.
#pragma once

#include <string>

namespace platform {

// A screen-saver host starts one instance of the program per monitor; of the
// instances of one user on one X display, only the one holding this lock
// plays the music. The lock belongs to the process that took it and goes
// with it however it ends, SIGKILL included, so nothing a killed instance
// leaves behind stops the next one from playing.
//
// The real facility on Linux (NativeMusicLockBackend in platform/backends.h,
// platform/posix/posix_music_lock.cpp) provides: flock on the file
// MusicLockFileName(display) in $XDG_RUNTIME_DIR when that is ours alone,
// else in a private folder of ours in the temporary or the cache folder
// (the rules, and what is left out, in platform/posix/posix_lock_file.h). On
// Windows (platform/win32/win32_music_lock.cpp) it is a mutex named after the
// same file name in the session's name space.
class MusicLock {
public:
    virtual ~MusicLock() = default;
    // Tries, without waiting, to become the instance that plays the music on
    // display (an X display name as in $DISPLAY). True while this process
    // holds the lock, at once when it already did. When the lock file
    // cannot be used the failure is reported once and the lock is its
    // holder's socket alone, as for the instance lock
    // (platform/instance_lock.h); only when no other instance can be found
    // either is the answer true all the same: the instance plays as if it
    // were the only one.
    virtual bool TryHoldMusic(const std::string& display) = 0;
    // Gives the lock up; another instance may take it. Nothing when not held.
    virtual void ReleaseMusic() = 0;
};

// The lock file's name for an X display name: "hollyvane-christmas-music-"
// and the display's identity, the host and display number as "host:number",
// every character other than an ASCII letter, digit, "-" or "_" made "_", at
// most 64 of them, then ".lock". Every name of one display gives the one
// identity: the screen number is dropped (":0" and ":0.1" are one display
// with one stream), so is a protocol ("tcp/host:0" is "host:0"), the host is
// lower-cased, the number loses leading zeros, and the local forms (":0",
// "unix:0", "unix/:0", "unix/unix:0") all name the local display ":0".
// "localhost:0" goes over TCP and may be another server (an ssh forwarding),
// so it stays a display of its own here; LockDisplayName
// (platform/instance_lock.h) makes it ":0" first when it is the same server.
std::string MusicLockFileName(const std::string& display);

} // namespace platform
