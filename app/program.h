// The program's process-wide values, set once by start-up (and the scene) and read everywhere.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace app {

// The primary display's current mode, read once at start-up.
using DesktopMode = platform::DisplayMode;

struct MusicSettings {
    std::int32_t playMusic = 0;    // key "A": music plays only when exactly 1
    std::int32_t musicVolume = 0;  // key "V": 0..100 in files the program writes
};

struct ProgramValues {
    DesktopMode desktop0;
    double dpiFactor = 1.0;      // system DPI / 96
    double sceneScale = 0.0;     // W / 2048 in the scene, 0.0 elsewhere
    MusicSettings musicSettings;
    std::string modeSwitch;
    std::string previewArgument;
};

ProgramValues& Program();

} // namespace app
