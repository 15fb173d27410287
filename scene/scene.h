// The full-screen scene ("/s"): set-up, calendar, frame loop and clock.
#pragma once

#include <cstdint>
#include <string>

namespace scene {

// Where the room band and the clock sit on a display of the given width and height.
struct SceneGeometry {
    int sceneBandTop = 0;  // y of the band's top: (H - W / 2) / 2, negative on very wide displays
    int clockX = 0;        // top-left corner of the clock face
    int clockY = 0;
    int handX = 0;         // x of every hand's top-left corner
    int handPivotY = 0;    // y of the face's centre, on which the hands' centres lie
};

// The band's top for a display of w x h pixels.
int SceneBandTop(int w, int h);
// The clock's placement from the display size and the displayed (zoomed)
// sizes of the face (sprite 104) and of a hand (sprite 105).
SceneGeometry ComputeGeometry(int w, int h, int faceWidth, int faceHeight, int handWidth);
// The scale of the room art on a display w pixels wide, where the art is
// roomWidth pixels wide as loaded. A missing art (width 0) counts as the
// art's usual 2048 pixels, so the scene still lays itself out.
double SceneScaleFor(int w, int roomWidth);

// The geometry of the running scene, worked out by its set-up.
const SceneGeometry& Geometry();

// Month 1..12 gives "Jan." .. "Dec."; any other value "Dec.".
std::string MonthText(int month);
// Day of the week 0 (Sunday) .. 6; any other value "Saturday".
std::string WeekdayText(int weekday);

// Hand angles in degrees, clockwise from 12 o'clock.
int HourAngle(int hour, int minute);
float MinuteAngle(int minute, int second);
int SecondAngle(int second);
// The room frame shown at that elapsed time: 101 (lights in their first
// state) while the last three digits of the milliseconds are below 500, else 102.
int RoomFrameSprite(std::int64_t elapsedMilliseconds);

// Takes the month and weekday texts from the current local date.
void TakeCalendarTexts();
// Paints weekday, day and month onto both room frames (sprites 101 and 102).
// With clearFirst, the calendar page is wiped white before the new date goes on.
// A room frame that is missing is skipped.
void PaintCalendar(bool clearFirst);
// Once per frame: repaints the calendar in the first frame that reads 00:00,
// once per run.
void MidnightRepaint();
// Arms the midnight repaint (end of the set-up).
void ArmMidnightRepaint();
// True from the set-up until the midnight repaint has happened.
bool MidnightRepaintArmed();

// The whole "/s" mode: set-up, frames until the user touches keyboard or
// mouse, then the mouse released and the screen closed. Returns at once when
// the screen cannot be opened.
void RunScene();

// The three parts of RunScene, for the benchmark and the tests.
// SetUpScene returns false (and does nothing more) when the screen cannot be opened.
bool SetUpScene();
// One frame; true when the input examined in it ends the scene.
bool SceneFrame();
void EndScene();

} // namespace scene
