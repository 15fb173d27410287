// The real backends of the runtime's facilities, and their release.
#pragma once

#include "platform/art.h"
#include "platform/idle.h"
#include "platform/instance_lock.h"
#include "platform/music_lock.h"
#include "platform/power.h"
#include "platform/runtime.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Each returns the one process-wide backend, prepared on first use.
Screen& SdlScreenBackend(const ScreenArt& art); // SDL2 renderer, sprites, drawing on sprites (platform/sdl/)
Input& SdlInputBackend();                       // SDL2 keyboard and relative mouse (platform/sdl/sdl_input.cpp)
Sound&
SdlSoundBackend(); // our own mixer (platform/mixing_sound.h) on an SDL2 audio device (platform/sdl/sdl_sound.cpp)
// The system's own windows: Xlib and GTK 3 on Linux (platform/x11/x11_windows.cpp,
// platform/gtk/gtk_gadgets.cpp), Win32 on Windows (platform/win32/).
Windows& NativeWindowsBackend(); // the preview's child window
// The dialog's window and gadgets; icons: the program's icon as PNG files,
// one per size (the Windows program carries its icon as a resource instead).
Gadgets& NativeGadgetsBackend(const std::vector<FileBytes>& icons);

// Puts the program's own handler for a lost connection to the display in
// place, before any library opens the display: it reports the loss
// (platform/termination.h) instead of letting the process end with an error,
// and stays in place when libraries put in handlers of their own
// (platform/x11/x11_display_loss.cpp; nothing on Windows).
void CatchDisplayLoss();

// The display's power: on Windows the console display state the system sends
// (platform/win32/win32_power.cpp); on Linux always on
// (platform/posix/posix_power.cpp).
Power& NativePowerBackend();

// The music lock shared by the program's instances: flock on Linux
// (platform/posix/posix_music_lock.cpp), a named mutex on Windows
// (platform/win32/win32_music_lock.cpp).
MusicLock& NativeMusicLockBackend();
// On Linux, a music lock of its own whose private fallback folder is made in
// fallbackParent instead of $TMPDIR or /tmp (for the tests; "" for those).
std::unique_ptr<MusicLock> NewPosixMusicLock(const std::string& fallbackParent = "/tmp");

// The full-screen scene's instance lock: flock on Linux
// (platform/posix/posix_instance_lock.cpp), a named mutex on Windows
// (platform/win32/win32_instance_lock.cpp).
InstanceLock& NativeInstanceLockBackend();
// On Linux, an instance lock of its own, its fallback folder made in
// fallbackParent as for NewPosixMusicLock (for the tests).
std::unique_ptr<InstanceLock> NewPosixInstanceLock(const std::string& fallbackParent = "/tmp");

// The idle watcher's desktop sources live in a module of their own
// (hollyvane-christmas-idle.so, platform/idle/), which the watcher loads
// first: true once it is loaded; false, said why in one line, when it cannot
// be. Until then the four functions below give nullptr; in the program they
// hand out the module's sources (platform/idle/idle_loader.cpp), in the
// module they are the backends' own.
bool OpenIdleBackends();
// The idle signals, each a backend of its own; Begin says whether
// the desktop offers it. ext_idle_notifier_v1, else org_kde_kwin_idle, on
// the Wayland display (platform/wayland/); org.gnome.Mutter.IdleMonitor on
// the session bus (platform/gio/); the X screen saver extension's idle time
// on the X display (platform/x11/x11_idle.cpp).
std::unique_ptr<IdleSource> NewWaylandIdleSource();
std::unique_ptr<IdleSource> NewMutterIdleSource();
std::unique_ptr<IdleSource> NewXScreenSaverIdleSource();
// The session's lock and its idle inhibitors, from the session bus (GNOME's
// and the freedesktop screen saver, GNOME's session manager, KDE's power
// management) and from logind on the system bus (platform/gio/).
std::unique_ptr<IdleSource> NewSessionStateSource();
// The watcher's waits, timer and scene process over the first of signals
// that begins and every sessionState source that does
// (platform/posix/posix_idle_watch.cpp).
std::unique_ptr<IdleWatch> NewIdleWatch(std::vector<std::unique_ptr<IdleSource>> signals,
                                        std::vector<std::unique_ptr<IdleSource>> sessionState);
// One idle watcher per user and session: true while this process is the one
// for session (a name of the session: its Wayland or X display), as
// the scene's instance lock is taken (platform/posix/posix_watcher_lock.cpp).
bool HoldWatcherLock(const std::string& session);

// Release steps, in the order the orderly exit calls them. Each is safe to call
// when its facility was never used.
void ReleaseSounds();
void ReleaseInput();
void ReleaseScreens();
void ReleaseGadgets();
void ReleaseWindows();

} // namespace platform
