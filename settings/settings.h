// The settings file: where it lives, its defaults, and the two music settings it holds.
#pragma once

#include <cstdint>
#include <string>

namespace settings {

struct MusicSettings {
    std::int32_t playMusic = 0;   // key "A": music plays only when exactly 1
    std::int32_t musicVolume = 0; // key "V": 0..100 in files the program writes
};

// The folder holding "Settings.pref", without a trailing separator.
std::string SettingsFolder();
// The settings file's full path.
std::string SettingsFilePath();

// Creates the settings folder and the default file ("A = 1", "V = 50") where they are missing.
void EnsureSettingsFile();

// Reads "A" (1 when absent) and "V" (100 when absent) from the first group of
// the file at path. False, and music left alone, when the file cannot be read.
bool ReadMusicSettings(const std::string& path, MusicSettings& music);
// The music settings of the settings file; both 0 when it cannot be read.
MusicSettings LoadMusicSettings();

// One change of a music setting ("A" or "V"), written at once: the file is read,
// the key set to its value in shown (both settings as the dialog shows them,
// the change included) in the group "Music" and the whole file written back.
// A file that is missing by then (deleted while the dialog was open) is
// created anew with both values of shown, so that the other one does not
// fall back to its default. True when the change is on disk; otherwise
// false, with why in the system's few words ("Permission denied") in reason.
bool WriteMusicSetting(const std::string& path, const std::string& key, const MusicSettings& shown,
                       std::string* reason = nullptr);

} // namespace settings
