// The room both the scene and the preview draw: its sprites, its layout on a display, the clock's hands and the lights, and one frame of it.
#pragma once

#include <cstdint>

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
    int roomTop = 0; // y of the top of the backdrop and of the room frame
    int faceX = 0;   // top-left corner of the clock face
    int faceY = 0;
    int handX = 0;      // x of every hand's top-left corner
    int handPivotY = 0; // y of the face's centre, on which the hands' centres lie
};

// The top of the room's band on a display of w x h pixels: (h - w / 2) / 2,
// negative on very wide displays.
int SceneBandTop(int w, int h);
// The room on a display of w x h pixels: the band's top, and the clock placed
// by the displayed (zoomed) sizes of the face (sprite 104) and of a hand (sprite 105).
RoomLayout ClockPlacement(int w, int h, int faceWidth, int faceHeight, int handWidth);

// The sizes of the art as loaded, which every layout starts from (a layout
// zooms the sprites, and a later one must not start from that zoom).
struct ArtSizes {
    int roomWidth = 0;      // room frame A (sprite 101); 0 when it is missing
    int clockWidth[4] = {}; // the clock face and the three hands, sprites 104 to 107
    int clockHeight[4] = {};
};
// The loaded sprites' sizes, read before anything is zoomed.
ArtSizes MeasureArt(platform::Screen& screen);

// The scale of the room art on a display w pixels wide, where the art is
// roomWidth pixels wide as loaded. A missing art (width 0) counts as the
// art's usual 2048 pixels, so the scene still lays itself out.
double SceneScaleFor(int w, int roomWidth);
// The scene's snow on a display of w x h pixels: flake sizes follow the room
// art's scale, 4 to 14 at its own width.
SnowArea SceneSnowArea(int w, int h, double scale);
// Zooms the clock face and the hands (sprites 104 to 107) to the scale, each
// keeping its proportions as loaded.
void ZoomClock(platform::Screen& screen, const ArtSizes& art, double scale);

// The room as the full-screen scene shows it on a display of w x h pixels.
struct SceneLayout {
    double scale = 0.0; // the room art's scale: W / 2048 for the usual art
    RoomLayout room;
    SnowArea snowArea;
};
// Lays the loaded sprites out on a display of w x h pixels, from the art's
// sizes as loaded: the room art's scale, the room zoomed to the band
// (w x w / 2) and the clock to the scale, the clock placed and the snow's
// area. Laying out again at another size gives what laying out at that size
// alone gives.
SceneLayout LayOutScene(platform::Screen& screen, int w, int h, const ArtSizes& art);

// ---------------------------------------------------------------- clock and lights

// Hand angles in degrees, clockwise from 12 o'clock.
int HourAngle(int hour, int minute);
float MinuteAngle(int minute, int second);
int SecondAngle(int second);
// The room frame shown at that elapsed time: 101 (lights in their first
// state) while the count's last three digits are below 500, else 102.
int RoomFrameSprite(std::int64_t elapsedMilliseconds);

// ---------------------------------------------------------------- a frame

// The room from back to front: the backdrop, the snow (which shows only
// through the window panes), the room frame whose lights the elapsed time
// picks, the clock face and the hour, minute and second hands, each hand
// reading its own fields of the local time in that order.
void DrawRoom(platform::Screen& screen, platform::Clock& clock, const RoomLayout& layout, FlakeField& snow,
              const SnowArea& snowArea);

} // namespace room
