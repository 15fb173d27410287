// Start-up: DpiFactor, the calendar fonts, and the dispatch to one mode.
#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"
#include "scene/hack.h"
#include "settings/settings.h"

namespace app {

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

// Runs the whole program on the arguments as the process received them
// (without the program's name, never joined and split again): the one reading
// of the command line (app/command_line.h), help and version answered before
// anything else starts, then start-up, the task the command line names, and
// the orderly exit. The problems found in a host's options are reported, and
// the hack mode runs when they name a window to draw in.
[[noreturn]] void Start(const std::vector<std::string>& arguments);

} // namespace app
