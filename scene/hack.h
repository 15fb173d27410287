// The scene as a module of a Unix screen-saver host (a "hack"): drawn in a window the host gives, at that window's size.
#pragma once

#include <optional>
#include <string>

#include "platform/runtime.h"
#include "platform/windows.h"
#include "scene/scene.h"
#include "settings/settings.h"

namespace scene {

// Where the scene is drawn.
enum class HackWindow {
    Given, // a window of the host's: XSCREENSAVER_WINDOW, or a settings application's preview pane
    Root,  // the screen's root window, behind every other window
    Own,   // a window of the program's own, for trying the screen saver out
};

// What the hack needs from start-up.
struct HackSettings {
    HackWindow where = HackWindow::Own;
    platform::WindowHandle window = 0; // the host's window, for Given
    settings::MusicSettings music;     // the settings file's, with the host's options laid over them
    bool silent = false;               // no music whatever the settings (a preview pane)
    std::string display;               // the X display's name: its instances share one stream of music
};

// Everything the running hack keeps.
struct HackState {
    SceneState scene;                   // its music, unless silent, through the shared music (ShareMusic)
    platform::WindowHandle drawing = 0; // our window, filling the host's; the screen draws in it
    int width = 0;                      // its size, which the scene is laid out for
    int height = 0;
};

// The window the hack draws in, whose timer paces it: one frame a tick.
constexpr int kHackWindow = 1;
constexpr int kHackFrameMilliseconds = 16;

// The hack as a mode: the mode loop (app/) calls SetUpHack, then, one pass
// per window message, HackFrame on each tick of the window's timer and
// HackReshape on each change of its size, until a message ends it (a close
// request, the destruction of our window, a termination request): only the
// host ends it, input never does, and nothing is grabbed. The screen is left
// to the orderly exit, which stops the music before anything else.
//
// Everything before the first pass: the host's window (or the root window,
// or a window of our own), our window filling it, a screen on that window at
// its size, and the scene prepared for that size. Unless silent, the music
// goes through rt.musicLock: of the instances on one display only one plays
// (scene/shared_music.h). False, reported once, when there is no window to
// draw in.
bool SetUpHack(platform::Runtime& rt, const HackSettings& settings, HackState& state);
// One frame of the scene, without looking at any input.
void HackFrame(platform::Runtime& rt, HackState& state);
// After a change of our window's size: the screen and the scene at the new
// size, as the window's message gave it (read from the window when none is
// given); nothing when the size is the one laid out for. True when the screen
// opened afresh.
bool HackReshape(platform::Runtime& rt, HackState& state, const std::optional<platform::WindowSize>& newSize);

} // namespace scene
