// The settings dialog ("/c"): the logo, the credits, the donation button and the two music settings.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime.h"

namespace dialog {

// The donation page the button opens and the makers' address shown in the credits,
// both chosen when the program is built.
inline constexpr const char* DonationPageUrl = HV_DONATION_PAGE_URL;
inline constexpr const char* MakerWebAddress = HV_MAKER_WEB_ADDRESS;

constexpr int kDialogWindow = 1;
constexpr int kClientWidth = 250; // logical units
constexpr int kClientHeight = 373;
constexpr int kLogoUnits = 128; // the logo's size in logical units at every DPI

// Gadget numbers the program reacts to.
constexpr int kDonationButton = 5;
constexpr int kPlayMusicBox = 7;
constexpr int kVolumeSlider = 9;
constexpr int kVolumeLabel = 10;
// The line above the logo that says why a change could not be saved; empty otherwise.
constexpr int kSaveProblemLine = 11;

enum class GadgetKind { Image, Text, Button, Frame, CheckBox, TrackBar };

// One gadget as the dialog creates it: position and size in logical units
// (the image takes its own pixel size), its text, and its option: centred
// for a text gadget, the default button for a button.
struct GadgetPlacement {
    int gadget = 0;
    GadgetKind kind = GadgetKind::Text;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    std::string text;
    bool option = false;
};

// Gadgets 0 to 11 in the order they are created, for a client area clientWidth
// units wide and a logo of logoWidth x logoHeight pixels (0 x 0 when it could not
// be loaded). The logo is centred by its logical width. The volume label's text
// is left empty: it shows the slider's position once that is set; so is the
// line for a change that could not be saved.
std::vector<GadgetPlacement> SettingsDialogLayout(double dpiFactor, int clientWidth, int logoWidth, int logoHeight);

// What the dialog needs from start-up: DpiFactor and the settings file's path.
struct DialogSettings {
    double dpiFactor = 1.0;
    std::string settingsPath;
};

// Shows the dialog and writes each change of the check box and the slider to the
// settings file at once. A change that cannot be saved puts both controls back
// to what the file holds (what it held at the last save, when it cannot be read
// any more) and says why in one line, until a change is saved again. Returns
// when the window has been closed, or at once when the settings file cannot be
// read or the window cannot be opened.
void RunSettingsDialog(platform::Runtime& rt, const DialogSettings& settings);

} // namespace dialog
