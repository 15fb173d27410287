// The settings file: where it lives, its defaults, and reading the music settings.
#pragma once

#include <string>

namespace app {

// The folder holding "Settings.pref", without a trailing separator.
std::string SettingsFolder();
// The settings file's full path.
std::string SettingsFilePath();

// Creates the settings folder and the default file where they are missing.
void EnsureSettingsFile();
// Reads "A" and "V" from the file's first group into Program().musicSettings.
void LoadMusicSettings();

} // namespace app
