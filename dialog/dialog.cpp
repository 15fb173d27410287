// The settings dialog: reads the music settings, builds the window, and writes every change at once.
#include "dialog/dialog.h"

#include "assets/catalogue.h"
#include "platform/gadgets.h"
#include "platform/log.h"
#include "settings/settings.h"

#include <cmath>
#include <cstdint>

namespace dialog {

namespace {

constexpr const char* kWindowTitle = "Hollyvane Christmas";

void CreateGadget(platform::Gadgets& gadgets, const GadgetPlacement& g, std::uintptr_t logo)
{
    switch (g.kind) {
    case GadgetKind::Image:
        gadgets.ImageGadget(g.gadget, g.x, g.y, g.w, g.h, logo);
        break;
    case GadgetKind::Text:
        gadgets.TextGadget(g.gadget, g.x, g.y, g.w, g.h, g.text, g.option);
        break;
    case GadgetKind::Button:
        gadgets.ButtonGadget(g.gadget, g.x, g.y, g.w, g.h, g.text, g.option);
        break;
    case GadgetKind::Frame:
        gadgets.FrameGadget(g.gadget, g.x, g.y, g.w, g.h, g.text);
        break;
    case GadgetKind::CheckBox:
        gadgets.CheckBoxGadget(g.gadget, g.x, g.y, g.w, g.h, g.text);
        break;
    case GadgetKind::TrackBar:
        gadgets.TrackBarGadget(g.gadget, g.x, g.y, g.w, g.h, 0, 100);
        break;
    }
}

// What the dialog keeps while it runs: the settings file, and the music
// settings as they were on disk after the last read or save.
struct DialogState {
    std::string path;
    settings::MusicSettings onDisk;
    bool problemShown = false;
};

// Gadgets 0 to 11 with the check box and the slider set from the music settings,
// and the volume label showing the slider's position.
void CreateGadgets(platform::Gadgets& gadgets, double dpiFactor, int logo, const settings::MusicSettings& music)
{
    const int clientWidth = gadgets.WindowClientWidth(kDialogWindow);
    const std::uintptr_t logoHandle = gadgets.ImageHandle(logo);
    for (GadgetPlacement& g :
         SettingsDialogLayout(dpiFactor, clientWidth, gadgets.ImageWidth(logo), gadgets.ImageHeight(logo))) {
        if (g.gadget == kVolumeLabel) {
            g.text = std::to_string(gadgets.GetGadgetState(kVolumeSlider));
        }
        CreateGadget(gadgets, g, logoHandle);
        if (g.gadget == kPlayMusicBox) {
            gadgets.SetGadgetState(kPlayMusicBox, music.playMusic == 1 ? 1 : 0);
        } else if (g.gadget == kVolumeSlider) {
            gadgets.SetGadgetState(kVolumeSlider, music.musicVolume);
        }
    }
}

// The controls showing the music settings, and the label the slider's position.
void ShowMusic(platform::Gadgets& gadgets, const settings::MusicSettings& music)
{
    gadgets.SetGadgetState(kPlayMusicBox, music.playMusic == 1 ? 1 : 0);
    gadgets.SetGadgetState(kVolumeSlider, music.musicVolume);
    gadgets.SetGadgetText(kVolumeLabel, std::to_string(gadgets.GetGadgetState(kVolumeSlider)));
}

// "Not saved: permission denied".
std::string SaveProblemText(const std::string& reason)
{
    if (reason.empty()) return "Not saved";
    std::string why = reason;
    if (why[0] >= 'A' && why[0] <= 'Z' && (why.size() < 2 || !(why[1] >= 'A' && why[1] <= 'Z'))) {
        why[0] = static_cast<char>(why[0] - 'A' + 'a');
    }
    return "Not saved: " + why;
}

// Writes one change at once. A change that could not be saved is not shown
// as if it were: the controls go back to the file, and the dialog says why.
void Save(platform::Gadgets& gadgets, DialogState& state, const std::string& key, std::int32_t value)
{
    std::string reason;
    std::int32_t& stored = key == "A" ? state.onDisk.playMusic : state.onDisk.musicVolume;
    // What the dialog shows, this change included: a file deleted meanwhile
    // comes back with both.
    settings::MusicSettings shown;
    shown.playMusic = key == "A" ? value : gadgets.GetGadgetState(kPlayMusicBox);
    shown.musicVolume = key == "V" ? value : gadgets.GetGadgetState(kVolumeSlider);
    if (settings::WriteMusicSetting(state.path, key, shown, &reason)) {
        // The last event of a refused drag or key press gives the value the
        // file holds: the line stays until something is saved.
        if (value != stored && state.problemShown) {
            gadgets.SetGadgetText(kSaveProblemLine, "");
            state.problemShown = false;
        }
        stored = value;
        return;
    }
    // Another program may have changed the file meanwhile; when it cannot be
    // read, the values of the last save stand.
    settings::ReadMusicSettings(state.path, state.onDisk);
    ShowMusic(gadgets, state.onDisk);
    gadgets.SetGadgetText(kSaveProblemLine, SaveProblemText(reason));
    state.problemShown = true;
}

// One event: a change of the check box or the slider is written to the settings
// file at once. False when the event closes the dialog.
bool HandleEvent(platform::Gadgets& gadgets, platform::WindowEvent event, DialogState& state)
{
    if (event == platform::WindowEvent::CloseWindow) {
        return false;
    }
    if (event != platform::WindowEvent::Gadget) {
        return true;
    }
    switch (gadgets.EventGadget()) {
    case kDonationButton:
        gadgets.OpenUrl(DonationPageUrl);
        break;
    case kPlayMusicBox:
        Save(gadgets, state, "A", gadgets.GetGadgetState(kPlayMusicBox));
        break;
    case kVolumeSlider:
        Save(gadgets, state, "V", gadgets.GetGadgetState(kVolumeSlider));
        gadgets.SetGadgetText(kVolumeLabel, std::to_string(gadgets.GetGadgetState(kVolumeSlider)));
        break;
    default:
        break;
    }
    return true;
}

} // namespace

std::vector<GadgetPlacement> SettingsDialogLayout(double dpiFactor, int clientWidth, int logoWidth, int logoHeight)
{
    const int W = clientWidth;
    const int logoX = static_cast<int>(std::nearbyint((W - logoWidth / dpiFactor) / 2.0));
    return {
        {0, GadgetKind::Image, logoX, 20, logoWidth, logoHeight, "", false},
        {1, GadgetKind::Text, 0, 158, W, 20, "v1.5.0", true},
        {2, GadgetKind::Text, 0, 178, W, 20, "Created by: Marrowby", true},
        {3, GadgetKind::Text, 0, 198, W, 20, MakerWebAddress, true},
        {4, GadgetKind::Text, 0, 218, W, 20, "\u00A9 2019", true},
        {kDonationButton, GadgetKind::Button, (W - 150) / 2, 243, 150, 25, "Paypal Donation", true},
        {6, GadgetKind::Frame, 10, 283, 230, 80, "Music Settings", false},
        {kPlayMusicBox, GadgetKind::CheckBox, 20, 303, 100, 20, "Play Music", false},
        {8, GadgetKind::Text, 20, 333, 45, 20, "Volume:", false},
        {kVolumeSlider, GadgetKind::TrackBar, 70, 333, 130, 20, "", false},
        {kVolumeLabel, GadgetKind::Text, 210, 333, 25, 20, "", false},
        // The one free stretch of the window's width, above the logo.
        {kSaveProblemLine, GadgetKind::Text, 0, 0, W, 20, "", true},
    };
}

void RunSettingsDialog(platform::Runtime& rt, const DialogSettings& dialogSettings)
{
    DialogState state;
    state.path = dialogSettings.settingsPath;
    // The preference files have said why the file could not be read.
    if (!settings::ReadMusicSettings(state.path, state.onDisk)) return;

    if (rt.gadgets == nullptr) {
        return;
    }
    platform::Gadgets& gadgets = *rt.gadgets;
    // Without a window no close event could ever arrive: end as if it had been closed.
    if (!gadgets.OpenWindow(kDialogWindow, 0, 0, kClientWidth, kClientHeight, kWindowTitle,
                            platform::kWindowSystemMenu | platform::kWindowScreenCentered)) {
        platform::Log("the settings dialog's window: could not be opened");
        return;
    }

    const int logo = assets::kLogoImage;
    gadgets.LoadImage(logo, assets::LogoImage().start);
    const int logoPixels = static_cast<int>(std::nearbyint(dialogSettings.dpiFactor * kLogoUnits));
    gadgets.ResizeImage(logo, logoPixels, logoPixels);
    CreateGadgets(gadgets, dialogSettings.dpiFactor, logo, state.onDisk);

    while (HandleEvent(gadgets, gadgets.WaitWindowEvent(), state)) {}

    gadgets.FreeImage(logo);
}

} // namespace dialog
