// The scene as a module of a Unix screen-saver host (a "hack"): drawn in a window the host gives, at that window's size.
#pragma once

#include <string>

#include "platform/runtime.h"
#include "platform/windows.h"
#include "scene/scene.h"
#include "settings/settings.h"

namespace scene {

// Where the scene is drawn.
enum class HackWindow {
    Given,  // a window of the host's: XSCREENSAVER_WINDOW, or a settings application's preview pane
    Root,   // the screen's root window, behind every other window
    Own,    // a window of the program's own, for trying the screen saver out
};

// What the hack needs from start-up.
struct HackSettings {
    HackWindow where = HackWindow::Own;
    platform::WindowHandle window = 0;  // the host's window, for Given
    settings::MusicSettings music;      // the settings file's, with the host's options laid over them
    bool silent = false;                // no music whatever the settings (a preview pane)
    std::string display;                // the X display's name: its instances share one stream of music
};

// Everything the running hack keeps.
struct HackState {
    SceneState scene;
    platform::WindowHandle drawing = 0;  // our window, filling the host's; the screen draws in it
    int width = 0;                       // its size, which the scene is laid out for
    int height = 0;
};

// Everything before the first pass: the host's window (or the root window,
// or a window of our own), our window filling it, a screen on that window at
// its size, the scene prepared for that size and a 16 ms frame timer. False,
// reported once, when there is no window to draw in. Nothing grabs the
// keyboard or the mouse.
bool SetUpHack(platform::Runtime& rt, const HackSettings& settings, HackState& state);
// One pass: waits for the next window message; a timer tick draws a frame
// (the scene's, without looking at any input) and a change of size lays the
// scene out afresh at the new size. False when the message ends the hack.
bool HackPass(platform::Runtime& rt, HackState& state);
// True for the messages that end the hack: a close request, the destruction
// of our window (the host destroyed its window, or went away) and the
// system's request to end (SIGTERM). Input never ends it: the host decides.
bool EndsHack(int message);

// The whole hack: set-up, then passes until a message ends it; the screen is
// left to the orderly exit, which stops the music before anything else. Unless silent, the music goes through rt.musicLock: of the
// instances on one display only one plays (scene/shared_music.h).
void RunHack(platform::Runtime& rt, const HackSettings& settings);

} // namespace scene
