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
    case GadgetKind::Image: gadgets.ImageGadget(g.gadget, g.x, g.y, g.w, g.h, logo); break;
    case GadgetKind::Text: gadgets.TextGadget(g.gadget, g.x, g.y, g.w, g.h, g.text, g.option); break;
    case GadgetKind::Button: gadgets.ButtonGadget(g.gadget, g.x, g.y, g.w, g.h, g.text, g.option); break;
    case GadgetKind::Frame: gadgets.FrameGadget(g.gadget, g.x, g.y, g.w, g.h, g.text); break;
    case GadgetKind::CheckBox: gadgets.CheckBoxGadget(g.gadget, g.x, g.y, g.w, g.h, g.text); break;
    case GadgetKind::TrackBar: gadgets.TrackBarGadget(g.gadget, g.x, g.y, g.w, g.h, 0, 100); break;
    }
}

// Gadgets 0 to 10 with the check box and the slider set from the music settings,
// and the volume label showing the slider's position.
void CreateGadgets(platform::Gadgets& gadgets, double dpiFactor, int logo, const settings::MusicSettings& music)
{
    const int clientWidth = gadgets.WindowClientWidth(kDialogWindow);
    const std::uintptr_t logoHandle = gadgets.ImageHandle(logo);
    for (GadgetPlacement& g : SettingsDialogLayout(dpiFactor, clientWidth, gadgets.ImageWidth(logo),
                                                   gadgets.ImageHeight(logo))) {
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

// One event: a change of the check box or the slider is written to the settings
// file at once. False when the event closes the dialog.
bool HandleEvent(platform::Gadgets& gadgets, platform::WindowEvent event, const std::string& path)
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
        settings::WriteMusicSetting(path, "A", gadgets.GetGadgetState(kPlayMusicBox));
        break;
    case kVolumeSlider:
        settings::WriteMusicSetting(path, "V", gadgets.GetGadgetState(kVolumeSlider));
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
    };
}

void RunSettingsDialog(platform::Runtime& rt, const DialogSettings& dialogSettings)
{
    const std::string& path = dialogSettings.settingsPath;
    settings::MusicSettings music;
    // The preference files have said why the file could not be read.
    if (!settings::ReadMusicSettings(path, music)) return;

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
    CreateGadgets(gadgets, dialogSettings.dpiFactor, logo, music);

    while (HandleEvent(gadgets, gadgets.WaitWindowEvent(), path)) {
    }

    gadgets.FreeImage(logo);
}

} // namespace dialog
