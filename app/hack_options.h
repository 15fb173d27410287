// The options a Unix screen-saver host passes (XScreenSaver, MATE, Xfce), read beside the Windows-style switch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Where the program draws when a host starts it as a screen-saver module.
enum class HackMode {
    None,         // no option chose a window
    RootWindow,   // --root: the window named by XSCREENSAVER_WINDOW, else the root window
    GivenWindow,  // --window-id ID: a window the host owns (the settings application's preview pane)
    OwnWindow,    // --window: a window of the program's own, for trying it out
};

struct HackOptions {
    HackMode mode = HackMode::None;
    // The window to draw in for RootWindow and GivenWindow; 0 means the screen's root window.
    std::uint64_t windowId = 0;
    // Overrides of the settings file for this run only; empty where no option gave one.
    std::optional<bool> playMusic;    // --music / --no-music, the last one given wins
    std::optional<int> musicVolume;   // --volume N, clamped to 0..100
    // One "what failed: why" line for each option that was given but could not be used,
    // ready for platform::Log; parsing carries on without that option.
    std::vector<std::string> problems;
};

// Reads the host's options from the command-line arguments (without the program's name) and the value
// of XSCREENSAVER_WINDOW (nullopt when the variable is not set).
//
// Call it only when the first argument selects no Windows-style mode, that is when
// ModeFor(MakeModeSwitch(first)) is Mode::None: "/s", "/c" and "/p" keep their meaning whatever follows.
// No option below turns into one of those switches ("-root" becomes "/r", "--root" becomes "//").
//
// Options, each as "-name" or "--name", with exact, case-sensitive names; anything else is ignored:
//   --root           draw in the window whose id XSCREENSAVER_WINDOW holds (the root window when the
//                    variable is unset, empty or not a window id)
//   --window-id ID   draw in window ID; also --window-id=ID. Wins over --root and --window wherever it
//                    stands. A missing or bad ID is reported and the option dropped.
//   --window         a window of the program's own. Between --root and --window the later one wins.
//   --music, --no-music
//   --volume N       also --volume=N; a whole number, clamped to 0..100. A missing or bad N is reported
//                    and the option dropped.
// A window id is "0x" or "0X" and hexadecimal digits, or decimal digits; it is non-zero and fits in
// 32 bits, as X window ids do. An option's value is the next argument unless that argument looks
// like an option itself ("-" followed by a letter or "-"), so "--volume -5" means 0 but
// "--volume --music" is a missing volume followed by --music.
HackOptions ParseHackOptions(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& xscreensaverWindow);

} // namespace app
