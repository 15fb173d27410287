// Start-up: the command line's mode switch, DpiFactor, the calendar fonts, and the dispatch to one mode.
#pragma once

#include <string>

namespace app {

enum class Mode { None, Scene, Dialog, Preview };

// The first command-line argument turned into the mode switch: every "-"
// made "/", the first two characters kept, lower-cased.
std::string MakeModeSwitch(const std::string& firstArgument);
// The mode a switch selects ("/s", "/c", "/p"); None for anything else.
Mode ModeFor(const std::string& modeSwitch);

// DpiFactor from the system DPI call's result (0 when the call was not made
// or failed) and the desktop resolution factor: a non-positive result falls
// back to the desktop factor, then to 1.0.
double ChooseDpiFactor(int osVersion, int systemDpi, double desktopFactor);
// A calendar font's size in points: round(base / DpiFactor), halves to even.
int FontPoints(int basePoints, double dpiFactor);

// Runs the whole program on the command line set with platform::SetCommandLine:
// start-up, the mode the switch selects, then the orderly exit.
[[noreturn]] void Start();

} // namespace app
