// What the SDL backend needs from the system beneath SDL; each operating system's backend provides it.
//
// On Linux: platform/x11/x11_sdl_window.cpp (the X11 side of SDL's windows),
// platform/x11/x11_sdl_canvas.cpp (a window's pixels shared with the X server),
// platform/posix/render_devices.cpp (the DRI probe), platform/posix/alsa_messages.cpp
// and platform/fontconfig/fontconfig_fonts.cpp; on Windows: platform/win32/win32_sdl.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Rect;

namespace platform {

// Before SDL's video starts: the video drivers to try, in order, the first
// that starts being SDL's; none leaves the choice to SDL. The full-screen
// scene opens through the session's own display system (a Wayland
// compositor where the session names one, falling back to X11), a host's
// window belongs to the host's system (X11). A driver named in the
// environment wins over these.
std::vector<std::string> VideoDrivers(bool fullScreenScene);

// Before SDL opens the audio device: keeps the audio driver's own complaints
// (a machine without a sound card) off standard error.
void QuietAudioDriver();

// Set before a screen opens on a window that SDL did not create, ahead of
// anything that drains SDL's events.
void PrepareForeignWindow();

// Starts, beside the rest of start-up, whatever the system does once before
// it can name a font file (reading its font configuration and caches).
void LookUpFontsAhead();

// The data of the font the system itself picks for a face, for a face that
// has no font file of its own; empty when the system offers none.
std::vector<char> SystemFontData(const std::string& face, bool bold);

// Whether an accelerated renderer is worth trying on this machine.
bool HardwareRenderingAvailable();

// After SDL took over a window it did not create: makes the window's size
// changes reach SDL.
void WatchForeignWindow(SDL_Window* window);

// Whether something on the display carries out a full-screen request. SDL
// waits a tenth of a second for a window manager to act on one, in vain when
// there is none; a window of the desktop's size at its corner is then the same.
bool FullScreenHonoured();

// Whether a cover's window must place itself on its display, out of the
// window manager's hands: under XWayland, a compositor's window manager
// (sway's) puts every window it manages on the output that has the focus,
// whatever place the window asks for, and shows a window it does not manage
// (override-redirect) where that window is, above the others.
bool CoversPlaceThemselves();

// Asks the system directly to keep the window above all others, beside
// SDL's own always-on-top flag; the window keeps its place and is not activated.
void KeepAboveOthers(SDL_Window* window);

// Makes a window of the full-screen screen (its own or a cover) answer the
// system as a running screen saver does: a request to start the screen
// saver is refused (a second saver would start, with a second music
// stream), and the end of the session is a termination request.
void GuardScreenWindow(SDL_Window* window);

// Whether the screen's windows losing the activation to another program's
// window means that the system has taken the display from the screen saver.
bool ActivationLossEndsScreen();

// The pointer's place on the whole display, asked of the system (relative
// mouse mode reports no move to a place); false without a focused window.
// It answers the question AskPointerPlace asked (asked now when none was):
// asked as a frame goes out, the question travels with the frame's picture
// and its answer comes back while the next frame is made, so that the
// window system is woken, and the frame waits, once a frame.
bool PointerPlace(int& rootX, int& rootY);
void AskPointerPlace();

// The display's layout, asked of the system, as numbers that differ whenever
// it changes (the screen's size, its monitors' places and sizes): a change of
// layout may move the pointer itself onto what is left of the display.
// Empty without a focused window.
void DisplayLayoutNow(std::vector<int>& layout);

// A monitor's place and size on the whole display, in its pixels.
struct MonitorPlace {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const MonitorPlace& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// The monitors as the system shows them now, and which one of them is the
// primary; false when the system does not tell (SDL's own list of displays
// stands in then). Asked of the system on each call.
bool SystemMonitors(std::vector<MonitorPlace>& monitors, std::size_t& primary);

// Keeps the full-screen screen's windows (its own and the covers) shown, in
// place and above every other program's window: one that another program
// hides, moves, lowers or covers is shown, put back and raised again as soon
// as the system tells of it, at a bounded rate (two programs that both want
// to be on top do not raise in an endless race). Where a window manager
// stacks the full-screen window, its stacking is left to it. The windows
// replace those kept before; none keeps none.
void DefendScreenWindows(const std::vector<SDL_Window*>& windows);

// Acts on what the system told of the defended windows since the last call
// (called once a frame); true when it also told of a change of the monitors'
// layout (a monitor added, removed, moved, or set to another size).
bool TendScreenWindows();

// A window's pixels of the program's own, shared with the window system
// (X11's MIT-SHM), 32 bits each, blue in the lowest byte. The rectangles of
// a frame are sent without waiting for the window system's answer, and the
// next frame is composed once it has read them, which it has almost always
// done long before: the program wakes once a frame, not twice.
class SharedCanvas {
public:
    virtual ~SharedCanvas() = default;
    virtual std::uint8_t* Pixels() = 0;
    virtual int Pitch() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Whether the window system has read what was last sent (waits for it
    // when not yet); false when the canvas is of no more use.
    virtual bool Ready() = 0;
    // Sends those rectangles of the pixels to the same place in the window.
    virtual void Send(const SDL_Rect* rects, int count) = 0;
};

// A canvas of width x height for the window; null where the window system
// has none (Windows, Wayland, an X server without shared memory or on
// another machine, a window of another depth): SDL's window surface serves.
std::unique_ptr<SharedCanvas> OpenSharedCanvas(SDL_Window* window, int width, int height);

} // namespace platform
