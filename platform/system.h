// The desktop, display scaling, the operating-system version and dynamic libraries.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int depth = 0;
    int refreshRate = 0; // 0 when unknown
};

// Fits the C library's memory to the process's address-space limit, before
// any thread starts. Under a limit (ulimit -v) the C library keeps a single
// malloc arena: one of its own per thread reserves 64 MB of address space
// up front, and a handful of them left the libraries so little that they
// crashed at start-up instead of failing. Nothing without a limit, and
// nothing on Windows.
void PrepareProcessMemory();

// Puts back what a host that clears the environment took away and the
// session's services are found by, before any thread starts: on Linux the
// user's runtime folder (XDG_RUNTIME_DIR, where the sound server listens and
// the locks are kept) when it is unset, /run/user/<uid> when that is the
// user's own with mode 0700. Nothing on Windows.
void PrepareSessionEnvironment();

// Keeps the libraries from starting a session bus of their own. Without the
// session's bus address, libdbus (through SDL) and GIO (through GTK) start a
// bus daemon for the display (dbus-launch --autolaunch) that outlives the
// program; the program then tells them that there is none, and they go
// without. A session bus that the session runs, named by its address or at
// $XDG_RUNTIME_DIR/bus, is used as before. Before any library starts, in
// every mode; nothing on Windows.
void PrepareSessionBus();

// Prepares the desktop facility: measures the system DPI (for the resolution factor).
void PrepareDesktop();
// Prepares the sprite and screen facility's video layer and reads desktop 0,
// the primary display's current mode (all zero without a display). The
// full-screen scene's video is the session's own display system (on Linux:
// Wayland where the session has a compositor, else X11); every other mode's
// is the host's (X11 on Linux).
DisplayMode ExamineDesktop0(bool fullScreenScene);
// The size of the display the full-screen scene covers, as it is now, asked
// of the system on each call (desktop 0 is read once, and the multimedia
// runtime keeps the mode it found when it started); false when the system
// cannot tell.
bool CoveredDisplaySize(int& width, int& height);
// Horizontal logical DPI / 96, as measured when the desktop facility was prepared.
double DesktopResolutionFactor();
// The system DPI: Xft.dpi, else 96 (never the screen's physical figure).
int SystemDpi();

// 110 for Windows 10 and 11, lower codes for older Windows, 200 for a
// version the runtime does not know: what this platform reports.
int OsVersion();

// Whether a start without any argument asks for the settings dialog: the
// shell of Windows runs a screen saver's "Configure" that way. Linux has no
// such convention, and the program then shows nothing.
bool NoArgumentMeansSettings();

// Dynamic libraries by name. OpenLibrary gives a non-zero object, or 0; a
// name the system cannot have (a Windows DLL on Linux) is not looked up.
int OpenLibrary(int library, const std::string& name);
// Looks the function up at the moment of the call and calls it with one
// 32-bit argument; 0 without calling when the library or name is unknown.
std::int32_t CallFunction(int library, const std::string& function, std::int32_t argument);
std::int32_t CallFunction(int library, const std::string& function);
void CloseLibrary(int library);
void ReleaseLibraries();

// Shuts the video layer down once every screen and window is released.
void ShutdownVideo();

} // namespace platform
