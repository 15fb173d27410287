// The settings file: its folder, the default file, and reading the music settings.
#include "app/settings.h"

#include "app/program.h"
#include "platform/files.h"
#include "platform/prefs.h"

namespace app {

std::string SettingsFolder()
{
    // Without a configuration folder there is no settings file (empty path), never a relative one.
    const std::string config = platform::UserConfigFolder();
    return config.empty() ? config : config + "Hollyvane Christmas 2019";
}

std::string SettingsFilePath()
{
    const std::string folder = SettingsFolder();
    return folder.empty() ? folder : folder + "/Settings.pref";
}

void EnsureSettingsFile()
{
    std::string folder = SettingsFolder();
    if (folder.empty()) return;
    if (platform::FileSize(folder) == -1) platform::CreateDirectory(folder);

    std::string file = SettingsFilePath();
    if (platform::FileSize(file) == -1) {
        platform::CreatePreferences(file);
        platform::PreferenceGroup("Music");
        platform::WritePreferenceInt("A", 1);
        platform::WritePreferenceInt("V", 50);
        platform::ClosePreferences();
    }
}

void LoadMusicSettings()
{
    if (!platform::OpenPreferences(SettingsFilePath())) return;
    platform::PreferenceGroupFirst();
    Program().musicSettings.playMusic = platform::ReadPreferenceInt("A", 1);
    Program().musicSettings.musicVolume = platform::ReadPreferenceInt("V", 100);
    platform::ClosePreferences();
}

} // namespace app
