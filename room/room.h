// The room both the scene and the preview draw: its sprites, the clock's placement and hands, the wall calendar, and one frame of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "room/snowfall.h"

namespace platform {
class Clock;
class Screen;
} // namespace platform

namespace room {

// round(v), halves to even: how every position and size in the room is rounded.
int RoundToInt(double v);

// ---------------------------------------------------------------- sprites

// Loads sprites 1 to 107 (the hundred flakes, the room frames, the backdrop,
// the clock face and hands) from the embedded artwork.
void LoadRoomSprites(platform::Screen& screen);
// Zooms both room frames and the backdrop to w x h pixels.
void ZoomRoom(platform::Screen& screen, int w, int h);

// ---------------------------------------------------------------- layout

// Where the room and its clock stand on the surface a mode draws on.
struct RoomLayout {
    int roomTop = 0;     // y of the top of the backdrop and of the room frame
    int faceX = 0;       // top-left corner of the clock face
    int faceY = 0;
    int handX = 0;       // x of every hand's top-left corner
    int handPivotY = 0;  // y of the face's centre, on which the hands' centres lie
};

// The top of the room's band on a display of w x h pixels: (h - w / 2) / 2,
// negative on very wide displays.
int SceneBandTop(int w, int h);
// The room on a display of w x h pixels: the band's top, and the clock placed
// by the displayed (zoomed) sizes of the face (sprite 104) and of a hand (sprite 105).
RoomLayout ClockPlacement(int w, int h, int faceWidth, int faceHeight, int handWidth);

// ---------------------------------------------------------------- clock and lights

// Hand angles in degrees, clockwise from 12 o'clock.
int HourAngle(int hour, int minute);
float MinuteAngle(int minute, int second);
int SecondAngle(int second);
// The room frame shown at that elapsed time: 101 (lights in their first
// state) while the count's last three digits are below 500, else 102.
int RoomFrameSprite(std::int64_t elapsedMilliseconds);

// ---------------------------------------------------------------- calendar

// The calendar's fonts, all "Arial" bold: the number each is loaded under and
// its size in points at 96 DPI.
constexpr int kMonthFont = 0;
constexpr int kDayNumberFont = 1;
constexpr int kWeekdayFont = 2;
struct CalendarFont {
    int number;
    int basePoints;
};
constexpr CalendarFont kCalendarFonts[] = {{kMonthFont, 32}, {kDayNumberFont, 48}, {kWeekdayFont, 18}};

// Month 1..12 gives "Jan." .. "Dec."; any other value "Dec.".
std::string MonthText(int month);
// Day of the week 0 (Sunday) .. 6; any other value "Saturday".
std::string WeekdayText(int weekday);

// One line of the calendar page: black on white in a font, centred on x 735
// of the room art, its top at top.
struct CalendarLine {
    int font = 0;
    std::string text;
    int top = 0;
};
// Draws the lines, in order, onto both room frames (sprites 101 and 102), at
// their loaded resolution. With clearFirst the page is wiped white first. A
// room frame that is missing is skipped.
void PaintCalendarLines(platform::Screen& screen, const std::vector<CalendarLine>& lines, bool clearFirst);

// ---------------------------------------------------------------- a frame

// The room from back to front: the backdrop, the snow (which shows only
// through the window panes), the room frame whose lights the elapsed time
// picks, the clock face and the hour, minute and second hands, each hand
// reading its own fields of the local time in that order.
void DrawRoom(platform::Screen& screen, platform::Clock& clock, const RoomLayout& layout, FlakeField& snow,
              const SnowArea& snowArea);

} // namespace room
