// The full-screen scene ("/s"): set-up, calendar, frame loop and clock.
#pragma once

#include <string>

#include "platform/runtime.h"
#include "platform/system.h"
#include "room/room.h"
#include "room/snowfall.h"
#include "scene/playlist.h"
#include "settings/settings.h"

namespace scene {

// What the scene needs from start-up: the primary display's mode and the music settings.
struct SceneSettings {
    platform::DisplayMode desktop;
    settings::MusicSettings music;
};

// The wall calendar: its texts, and the local date it shows ("yyyymmdd";
// empty until the set-up paints it).
struct CalendarState {
    std::string monthText;
    std::string weekdayText;
    std::string shownDate;
};

// The sizes of the art as loaded, which every layout starts from (a layout
// zooms the sprites, and a later one must not start from that zoom).
struct ArtSizes {
    int roomWidth = 0;       // room frame A (sprite 101); 0 when it is missing
    int clockWidth[4] = {};  // the clock face and the three hands, sprites 104 to 107
    int clockHeight[4] = {};
};

// Everything the running scene keeps, made by its set-up and handed to each frame.
struct SceneState {
    ArtSizes art;
    double scale = 0.0;  // the room art's scale on this display: W / 2048 for the usual art
    room::RoomLayout layout;
    room::FlakeField snow;
    room::SnowArea snowArea;
    CalendarState calendar;
    Playlist playlist;
};

// The scale of the room art on a display w pixels wide, where the art is
// roomWidth pixels wide as loaded. A missing art (width 0) counts as the
// art's usual 2048 pixels, so the scene still lays itself out.
double SceneScaleFor(int w, int roomWidth);
// The scene's snow on a display of w x h pixels: flake sizes follow the room
// art's scale, 4 to 14 at its own width.
room::SnowArea SceneSnowArea(int w, int h, double scale);

// Takes the month and weekday texts from the current local date, and notes
// that date as the one shown (read first: a day that turns while the texts
// are read is seen as a new day at the next check).
void TakeCalendarTexts(platform::Clock& clock, CalendarState& calendar);
// The local date as the calendar compares it, "yyyymmdd".
std::string CalendarDate(platform::Clock& clock);
// Paints weekday, day and month onto both room frames (sprites 101 and 102).
// With clearFirst, the calendar page is wiped white before the new date goes on.
// A room frame that is missing is skipped.
void PaintCalendar(platform::Screen& screen, platform::Clock& clock, const CalendarState& calendar, bool clearFirst);
// Once per frame: repaints the calendar (page wiped first) whenever the local
// date differs from the one it shows: at midnight, after a daylight-saving
// jump over midnight, after the clock was set or the machine resumed. Nothing
// happens before the set-up has painted it.
void NewDayRepaint(platform::Screen& screen, platform::Clock& clock, CalendarState& calendar);

// The whole "/s" mode: set-up, frames until the user touches keyboard or
// mouse or the process is asked to end, then the mouse released and the
// screen closed. Returns at once when the screen cannot be opened.
void RunScene(platform::Runtime& rt, const SceneSettings& settings);

// The three parts of RunScene, for the benchmark and the tests.
// SetUpScene fills state and returns false (having done nothing more) when
// the screen cannot be opened.
bool SetUpScene(platform::Runtime& rt, const SceneSettings& settings, SceneState& state);
// One frame; true when the input examined in it ends the scene.
bool SceneFrame(platform::Runtime& rt, SceneState& state);
void EndScene(platform::Runtime& rt);

// The pieces the full-screen scene and the scene in a host's window
// (scene/hack.h) are both made of.
//
// Everything after the screen is open, on a surface of w x h pixels: the
// sprites loaded, the calendar painted, bilinear sprites at 60 frames a
// second, the layout, the midnight repaint armed and, with a sound facility,
// the music prepared.
void PrepareScene(platform::Runtime& rt, const settings::MusicSettings& music, int w, int h, SceneState& state);
// Lays the loaded sprites out on a surface of w x h pixels, from the art's
// sizes as loaded (state.art): the room art's scale, the room zoomed to the
// band (w x w / 2) and the clock to the scale, the clock placed and the
// snow's area. Laying out again at another size gives what laying out at
// that size alone gives.
void LayOutScene(platform::Screen& screen, int w, int h, SceneState& state);
// One frame without looking at the input: cleared black, the room, the
// midnight repaint, the playlist (with a sound facility), the flip.
void DrawSceneFrame(platform::Runtime& rt, SceneState& state);

} // namespace scene
