// The program's process-wide values, set once by start-up (and the scene) and read everywhere.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// The primary display's current mode, read once at start-up.
struct DesktopMode {
    int width = 0;
    int height = 0;
    int depth = 0;
    int refreshRate = 0;  // 0 when unknown
};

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
