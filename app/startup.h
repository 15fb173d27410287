// Start-up: the command line's mode switch, DpiFactor, the calendar fonts, and the dispatch to one mode.
#pragma once

#include <string>
#include <vector>

#include "app/hack_options.h"
#include "scene/hack.h"
#include "settings/settings.h"

namespace app {

enum class Mode { None, Scene, Dialog, Preview };

// The first command-line argument turned into the mode switch: every "-"
// made "/", the first two characters kept, lower-cased.
std::string MakeModeSwitch(const std::string& firstArgument);
// The mode a switch selects ("/s", "/c", "/p"); None for anything else.
Mode ModeFor(const std::string& modeSwitch);
// The mode a start selects: the switch of the first item of the command line;
// with no argument at all (an empty one is an argument all the same), the
// dialog where the system starts a screen saver's settings that way.
Mode ModeForStart(const std::string& firstItem, bool noArguments, bool noArgumentMeansSettings);

// DpiFactor from the system DPI call's result (0 when the call was not made
// or failed) and the desktop resolution factor: a non-positive result falls
// back to the desktop factor, then to 1.0.
double ChooseDpiFactor(int osVersion, int systemDpi, double desktopFactor);

// What the hack mode gets from the host's options (a mode other than None),
// the settings file's music settings and the X display's name: the window to
// draw in (XSCREENSAVER_WINDOW's or --window-id's, else the root window, or
// one of our own), the music settings with the options laid over them for
// this run, and silence for a preview pane (--window-id).
scene::HackSettings HackSettingsFor(const HackOptions& options, const settings::MusicSettings& file,
                                    const std::string& display);

// Runs the whole program on the command line set with platform::SetCommandLine:
// start-up, the mode the switch selects, then the orderly exit. When the first
// item of that command line is no Windows-style switch, arguments (the
// process's own, without the program's name, never joined and split again)
// are read as a Unix screen-saver host's options (app/hack_options.h): the
// problems found are reported, and the hack mode runs when they name a window
// to draw in.
[[noreturn]] void Start(const std::vector<std::string>& arguments);

} // namespace app
