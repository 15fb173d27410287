// The settings file: its folder, the default file, and reading and writing the music settings.
#include "settings/settings.h"

#include "platform/files.h"
#include "platform/prefs.h"

namespace settings {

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
    // Shared by every user where one folder holds the settings of all users, else private.
    platform::GiveSettingsFolderItsAccess(folder);

    std::string file = SettingsFilePath();
    if (platform::FileSize(file) == -1) {
        platform::CreatePreferences(file);
        platform::PreferenceGroup("Music");
        platform::WritePreferenceInt("A", 1);
        platform::WritePreferenceInt("V", 50);
        platform::ClosePreferences();
    }
}

bool ReadMusicSettings(const std::string& path, MusicSettings& music)
{
    if (!platform::OpenPreferences(path)) return false;
    platform::PreferenceGroupFirst();
    music.playMusic = platform::ReadPreferenceInt("A", 1);
    music.musicVolume = platform::ReadPreferenceInt("V", 100);
    platform::ClosePreferences();
    return true;
}

MusicSettings LoadMusicSettings()
{
    MusicSettings music;
    ReadMusicSettings(SettingsFilePath(), music);
    return music;
}

bool WriteMusicSetting(const std::string& path, const std::string& key, const MusicSettings& shown, std::string* reason)
{
    platform::OpenPreferences(path); // a missing file is created anew by the close
    platform::PreferenceGroup("Music");
    platform::WritePreferenceIntToNewFile("A", shown.playMusic);
    platform::WritePreferenceIntToNewFile("V", shown.musicVolume);
    platform::WritePreferenceInt(key, key == "A" ? shown.playMusic : shown.musicVolume);
    return platform::ClosePreferences(reason);
}

} // namespace settings
