// One full-screen scene per user and display: the lock the running scene holds.
#pragma once

#include <string>

namespace platform {

// A system may start the full-screen scene while it is already running (on
// Windows, the screen-saver command reaching it, or a second start from the
// system's timer); the second one must neither cover the first nor play a
// second stream of music. Of the full-screen scenes of one user on one
// display, only the one holding this lock runs. It is a lock of its own,
// apart from the music lock (platform/music_lock.h): a scene and a host's
// instances on the same display still run side by side, sharing the one
// stream of music. The lock belongs to the process that took it and goes
// with it however it ends, SIGKILL included; it is never given up before.
//
// The real facility (NativeInstanceLockBackend in platform/backends.h):
// on Linux flock on the file InstanceLockFileName(display), kept in the
// same private folder as the music lock's file and chosen by the same rules
// (platform/posix/posix_lock_file.h); on Windows
// (platform/win32/win32_instance_lock.cpp) a mutex named after the same file
// name, for the desktop's name when there is no display name, in the
// session's name space.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // Tries, without waiting, to become the one full-screen scene on display
    // (an X display name as in $DISPLAY; on Windows, where there is none,
    // the empty name). True while this process holds the lock, at once when
    // it already did; false while another process holds it. When the lock
    // file cannot be used (no usable folder, a directory or a link at its
    // name, a file that cannot be opened or locked) the failure is reported
    // once and the lock is the holder's socket alone, so a second scene
    // still ends; only when no other instance can be found either (another
    // user holds the socket's name) is the answer true all the same: the
    // scene runs as if it were the only one.
    virtual bool TryHoldInstance(const std::string& display) = 0;
};

// The name the locks know an X display by (what start-up hands the modes as
// the display): the name itself, except that a name that reaches this
// machine's X server over TCP ("localhost:N", "127.0.0.1:N", the machine's
// own host name) becomes the local name ":N" when the server there is the
// one at ":N", as the two connections show (a value set through one is read
// through the other). Otherwise "localhost:N" stays a display of its own: it
// may be another server, such as an ssh forwarding. On Windows the name as
// it is.
std::string LockDisplayName(const std::string& display);

// The lock file's name for an X display name: "hollyvane-christmas-scene-"
// and the display's identity, made as for the music lock's file
// (MusicLockFileName), then ".lock". Every name of one display gives one
// file, and no display's gives the music lock's.
std::string InstanceLockFileName(const std::string& display);

// The idle watcher's lock file for a session's name (a Wayland socket's name,
// or an X display name, which is read as InstanceLockFileName reads it):
// "hollyvane-christmas-watcher-", the name made safe, ".lock".
std::string WatcherLockFileName(const std::string& session);

} // namespace platform
