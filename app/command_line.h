// The command line read once: the Windows-style mode switch, or a Unix screen-saver host's options, or help or version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Where the program draws when a host starts it as a screen-saver module.
enum class HackMode {
    None,        // no option chose a window
    RootWindow,  // --root: the window named by XSCREENSAVER_WINDOW, else the root window
    GivenWindow, // --window-id ID: a window the host owns (the settings application's preview pane)
    OwnWindow,   // --window: a window of the program's own, for trying it out
};

// The options a Unix screen-saver host passes (XScreenSaver, MATE, Xfce).
struct HackOptions {
    HackMode mode = HackMode::None;
    // The window to draw in for RootWindow and GivenWindow; 0 means the screen's root window.
    std::uint64_t windowId = 0;
    // Overrides of the settings file for this run only; empty where no option gave one.
    std::optional<bool> playMusic;  // --music / --no-music, the last one given wins
    std::optional<int> musicVolume; // --volume N, clamped to 0..100
};

// What the program is asked to do.
enum class Task {
    None,      // nothing: the process ends at once
    Scene,     // "/s"
    Dialog,    // "/c", or no argument at all where the system starts the settings that way
    Preview,   // "/p" and the host window's id
    Hack,      // the host's options name a window to draw in
    Help,      // --help, -h: the usage on standard output
    Version,   // --version: the program's name and version on standard output
    IdleWatch, // --idle-watch MINUTES: start the scene after that long without input
};

struct CommandLine {
    Task task = Task::None;
    // Preview: the second argument, the host window's id as decimal digits, as it was given
    // (the preview reads the id from it); empty when there is none.
    std::string previewWindow;
    // Read when the first argument is no Windows-style switch.
    HackOptions host;
    // IdleWatch: the period in milliseconds (0 when the minutes cannot be read: a problem says
    // so), and the minutes as they were given.
    std::uint32_t idleWatchMs = 0;
    std::string idleWatchMinutes;
    // One "what failed: why" line for each host option that was given but could not be used,
    // ready for platform::Log; the reading carries on without that option.
    std::vector<std::string> problems;
};

// Reads the arguments as the process received them (without the program's name).
//
// The Windows-style switch comes first: the first argument, double quotes removed, every "-" made
// "/", its first two characters kept and lower-cased: "/s" the scene, "/c" the dialog, "/p" the
// preview of the window whose id the second argument holds. Whatever follows a switch is ignored.
// With no argument at all (an empty one is an argument all the same) it is the dialog where
// noArgumentMeansSettings says the system starts a screen saver's settings that way.
//
// Any other first argument, and none, start the reading of a host's options, each as "-name" or
// "--name", with exact, case-sensitive names; anything else is ignored (no option becomes one of
// the switches: "-root" is "/r", "--root" is "//"):
//   --root           draw in the window whose id xscreensaverWindow holds (the value of
//                    XSCREENSAVER_WINDOW, nullopt when unset); the root window when that is
//                    unset, empty or not a window id
//   --window-id ID   draw in window ID; also --window-id=ID. Wins over --root and --window wherever it
//                    stands. A missing or bad ID is reported and the option dropped.
//   --window         a window of the program's own. Between --root and --window the later one wins.
//   --music, --no-music
//   --volume N       also --volume=N; a whole number, clamped to 0..100. A missing or bad N is reported
//                    and the option dropped.
//   --idle-watch MINUTES   the idle watcher, for a decimal number of minutes such as 10 or 0.5 (a
//                    bad number is reported, and the watcher ends at once); window options are ignored.
//   --help, -h, --version   the usage or the version; the first of them wins over everything else.
// A window id is "0x" or "0X" and hexadecimal digits, or decimal digits; it is non-zero and fits in
// 32 bits, as X window ids do. An option's value is the next argument unless that argument looks
// like an option itself ("-" followed by a letter or "-"), so "--volume -5" means 0 but
// "--volume --music" is a missing volume followed by --music.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments, bool noArgumentMeansSettings,
                            const std::optional<std::string>& xscreensaverWindow);

// The text --help prints: how to call the program, every switch and option with what it does.
std::string UsageText();
// The text --version prints: the program's name and version, one line.
std::string VersionText();

} // namespace app
