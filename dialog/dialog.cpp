// The settings dialog: reads the music settings, builds the window, and writes every change at once.
#include "dialog/dialog.h"

#include "app/program.h"
#include "app/settings.h"
#include "assets/catalogue.h"
#include "platform/gadgets.h"
#include "platform/prefs.h"
#include "platform/runtime.h"

#include <cmath>
#include <cstdint>

namespace dialog {

namespace {

constexpr const char* kWindowTitle = "Hollyvane Christmas";

// One change, written the moment it happens: the whole file is rewritten each time.
void WriteMusicSetting(const std::string& path, const std::string& key, std::int32_t value)
{
    platform::OpenPreferences(path);  // a missing file is created anew by the close
    platform::PreferenceGroup("Music");
    platform::WritePreferenceInt(key, value);
    platform::ClosePreferences();
}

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

void RunSettingsDialog()
{
    const std::string path = app::SettingsFilePath();

    if (!platform::OpenPreferences(path)) {
        return;
    }
    platform::PreferenceGroupFirst();
    const std::int32_t playMusic = platform::ReadPreferenceInt("A", 1);
    const std::int32_t musicVolume = platform::ReadPreferenceInt("V", 100);
    platform::ClosePreferences();

    platform::Gadgets* runtime = platform::Rt().gadgets;
    if (runtime == nullptr) {
        return;
    }
    platform::Gadgets& gadgets = *runtime;
    // Without a window no close event could ever arrive: end as if it had been closed.
    if (!gadgets.OpenWindow(kDialogWindow, 0, 0, kClientWidth, kClientHeight, kWindowTitle,
                            platform::kWindowSystemMenu | platform::kWindowScreenCentered)) {
        return;
    }

    const double dpiFactor = app::Program().dpiFactor;
    const int logo = assets::kLogoImage;
    gadgets.LoadImage(logo, assets::LogoImage().start);
    const int logoPixels = static_cast<int>(std::nearbyint(dpiFactor * kLogoUnits));
    gadgets.ResizeImage(logo, logoPixels, logoPixels);

    const int clientWidth = gadgets.WindowClientWidth(kDialogWindow);
    const std::uintptr_t logoHandle = gadgets.ImageHandle(logo);
    for (GadgetPlacement& g : SettingsDialogLayout(dpiFactor, clientWidth, gadgets.ImageWidth(logo),
                                                   gadgets.ImageHeight(logo))) {
        if (g.gadget == kVolumeLabel) {
            g.text = std::to_string(gadgets.GetGadgetState(kVolumeSlider));
        }
        CreateGadget(gadgets, g, logoHandle);
        if (g.gadget == kPlayMusicBox) {
            gadgets.SetGadgetState(kPlayMusicBox, playMusic == 1 ? 1 : 0);
        } else if (g.gadget == kVolumeSlider) {
            gadgets.SetGadgetState(kVolumeSlider, musicVolume);
        }
    }

    for (;;) {
        const platform::WindowEvent event = gadgets.WaitWindowEvent();
        if (event == platform::WindowEvent::Gadget) {
            switch (gadgets.EventGadget()) {
            case kDonationButton:
                gadgets.OpenUrl(DonationPageUrl);
                break;
            case kPlayMusicBox:
                WriteMusicSetting(path, "A", gadgets.GetGadgetState(kPlayMusicBox));
                break;
            case kVolumeSlider:
                WriteMusicSetting(path, "V", gadgets.GetGadgetState(kVolumeSlider));
                gadgets.SetGadgetText(kVolumeLabel, std::to_string(gadgets.GetGadgetState(kVolumeSlider)));
                break;
            default:
                break;
            }
        }
        if (event == platform::WindowEvent::CloseWindow) {
            break;
        }
    }

    gadgets.FreeImage(logo);
}

} // namespace dialog
