// The full-screen scene ("/s"): its set-up, one frame, its end test and its end, which app/ runs in its mode loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/windows.h"
#include "room/calendar.h"
#include "room/room.h"
#include "room/snowfall.h"
#include "scene/playlist.h"
#include "scene/shared_music.h"
#include "settings/settings.h"

namespace scene {

// How to read the size of the display the scene covers as it is now; false
// when it cannot be read.
using DisplaySize = std::function<bool(int& width, int& height)>;

// What the scene needs from start-up: the primary display's mode, the music
// settings, the display's name (as in $DISPLAY; empty on Windows): one
// full-screen scene runs on it, and it shares one stream of music with the
// host's instances there; and how to read the display's size afresh (empty:
// the scene keeps the size it started at).
struct SceneSettings {
    platform::DisplayMode desktop;
    settings::MusicSettings music;
    std::string display;
    DisplaySize displaySize;
};

// Everything the running scene keeps, made by its set-up and handed to each frame.
struct SceneState {
    room::ArtSizes art;
    room::SceneLayout layout;
    room::FlakeField snow;
    room::CalendarState calendar;
    Playlist playlist;
    // The sound facility the music plays through; null for no music.
    platform::Sound* music = nullptr;
    // What music plays through when it shares its display with other
    // instances (ShareMusic); null otherwise.
    std::unique_ptr<SharedMusic> sharedMusic;
    // The clock's elapsed milliseconds when the screen opened.
    std::int64_t openedAt = 0;
    // The mode the screen is open in, how to read the display's size afresh,
    // the size last read (a change of it lays the scene out afresh), and
    // whether the screen could not open again at a new size.
    platform::DisplayMode displayMode;
    DisplaySize displaySize;
    int sizeReadWidth = 0;
    int sizeReadHeight = 0;
    bool screenLost = false;
};

// Opening the screen moves the activation about among the windows; only a
// loss after this long is another program's window taking over.
constexpr std::int64_t kActivationSettleMilliseconds = 1000;

// The scene as a mode: the mode loop (app/) calls SetUpScene, then SceneFrame
// once per pass (paced by the screen's flip, held to 60 frames a second),
// now and then SceneReshape before it, until SceneEnds or a termination
// request, then EndScene.
//
// Takes the instance lock (rt.instanceLock) for the display, then opens the
// screen and prepares the scene, the music going through the music lock
// (ShareMusic). False, having done nothing more, when another full-screen
// scene of this user runs on the display (nothing is shown and nothing
// said: the scene the user sees is the running one), or when the screen
// cannot be opened (the screen facility has said why).
bool SetUpScene(platform::Runtime& rt, const SceneSettings& settings, SceneState& state);
// One frame: the keyboard and the mouse examined, then the frame drawn.
void SceneFrame(platform::Runtime& rt, SceneState& state);
// Reads the display's size (the scene is paced by the flip, and no window
// message brings it a size: newSize is not used); when it changed since it was last read, the
// mouse is let go (it is taken again, after a settle time, by the next
// examination: the change and the new window may move the pointer), the
// screen opens afresh at the new size and the scene is laid out as a fresh
// start at that size would be. True when the screen opened afresh.
bool SceneReshape(platform::Runtime& rt, SceneState& state, const std::optional<platform::WindowSize>& newSize);
// The end test on the input the frame examined: any key, mouse movement, or
// the left or right button; a request to close the screen; the activation
// lost to another program's window once the screen has been open for
// kActivationSettleMilliseconds; also true once the screen could not open
// again at a new size (nothing could be shown, nor any key be heard).
bool SceneEnds(platform::Runtime& rt, SceneState& state);
// The mouse released and the screen closed.
void EndScene(platform::Runtime& rt, SceneState& state);

// The pieces the full-screen scene and the scene in a host's window
// (scene/hack.h) are both made of.
//
// Everything after the screen is open, on a surface of w x h pixels: the
// sprites loaded, the calendar painted, bilinear sprites, the layout and,
// with a sound facility (state.music), the music prepared.
void PrepareScene(platform::Runtime& rt, const settings::MusicSettings& music, int w, int h, SceneState& state);
// The sound facility the music of an instance on display plays through: the
// shared music (scene/shared_music.h), made into state.sharedMusic, in front
// of rt.sound, so that of the instances on one display only one plays; rt.sound
// alone when there is no music lock (or no clock) to share it by.
platform::Sound* ShareMusic(platform::Runtime& rt, const std::string& display, SceneState& state);
// One frame without looking at the input: cleared black, the room, the
// calendar repainted on a new day, the playlist (with a sound facility), the flip.
void DrawSceneFrame(platform::Runtime& rt, SceneState& state);

} // namespace scene
