// The room both the scene and the preview draw: sprites, layout, clock hands and lights, one frame.
#include "room/room.h"

#include <cmath>

#include "assets/catalogue.h"
#include "platform/clock.h"
#include "platform/screen.h"

namespace room {

namespace {

constexpr int kRoomArtWidth = 2048;

void DisplayHand(platform::Screen& screen, const RoomLayout& layout, int sprite, float angle)
{
    screen.RotateSprite(sprite, angle, platform::kRotateAbsolute);
    screen.DisplaySprite(sprite, layout.handX, layout.handPivotY - screen.SpriteHeight(sprite) / 2);
}

} // namespace

int RoundToInt(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

void LoadRoomSprites(platform::Screen& screen)
{
    for (int sprite = assets::kFirstFlakeSprite; sprite <= assets::kSecondHandSprite; ++sprite) {
        screen.LoadSprite(sprite, assets::SpriteAsset(sprite).start);
    }
}

void ZoomRoom(platform::Screen& screen, int w, int h)
{
    for (int sprite : {assets::kRoomFrameASprite, assets::kRoomFrameBSprite, assets::kNightBackdropSprite}) {
        screen.ZoomSprite(sprite, w, h);
    }
}

int SceneBandTop(int w, int h)
{
    return (h - w / 2) / 2;
}

RoomLayout ClockPlacement(int w, int h, int faceWidth, int faceHeight, int handWidth)
{
    RoomLayout layout;
    layout.roomTop = SceneBandTop(w, h);
    layout.faceX = (w / 16) * 3;
    layout.faceY = layout.roomTop + h / 16;
    layout.handX = layout.faceX + faceWidth / 2 - handWidth / 2;
    layout.handPivotY = layout.faceY + faceHeight / 2;
    return layout;
}

ArtSizes MeasureArt(platform::Screen& screen)
{
    ArtSizes art;
    art.roomWidth = screen.SpriteWidth(assets::kRoomFrameASprite);
    for (int sprite = assets::kClockFaceSprite; sprite <= assets::kSecondHandSprite; ++sprite) {
        art.clockWidth[sprite - assets::kClockFaceSprite] = screen.SpriteWidth(sprite);
        art.clockHeight[sprite - assets::kClockFaceSprite] = screen.SpriteHeight(sprite);
    }
    return art;
}

double SceneScaleFor(int w, int roomWidth)
{
    if (roomWidth <= 0) roomWidth = kRoomArtWidth;
    return static_cast<double>(w - roomWidth) / roomWidth + 1.0;
}

SnowArea SceneSnowArea(int w, int h, double scale)
{
    return SnowArea{w, h, RoundToInt(4 * scale), RoundToInt(14 * scale)};
}

void ZoomClock(platform::Screen& screen, const ArtSizes& art, double scale)
{
    for (int sprite = assets::kClockFaceSprite; sprite <= assets::kSecondHandSprite; ++sprite) {
        const int i = sprite - assets::kClockFaceSprite;
        screen.ZoomSprite(sprite, RoundToInt(art.clockWidth[i] * scale), RoundToInt(art.clockHeight[i] * scale));
    }
}

SceneLayout LayOutScene(platform::Screen& screen, int w, int h, const ArtSizes& art)
{
    SceneLayout scene;
    scene.scale = SceneScaleFor(w, art.roomWidth);
    ZoomRoom(screen, w, w / 2);
    ZoomClock(screen, art, scene.scale);
    scene.room =
        ClockPlacement(w, h, screen.SpriteWidth(assets::kClockFaceSprite),
                       screen.SpriteHeight(assets::kClockFaceSprite), screen.SpriteWidth(assets::kHourHandSprite));
    scene.snowArea = SceneSnowArea(w, h, scene.scale);
    return scene;
}

int HourAngle(int hour, int minute)
{
    return hour * 30 + minute / 2;
}

float MinuteAngle(int minute, int second)
{
    return static_cast<float>(minute * 6.0 + second / 10.0);
}

int SecondAngle(int second)
{
    return second * 6;
}

int RoomFrameSprite(std::int64_t elapsedMilliseconds)
{
    return elapsedMilliseconds % 1000 < 500 ? assets::kRoomFrameASprite : assets::kRoomFrameBSprite;
}

void DrawRoom(platform::Screen& screen, platform::Clock& clock, const RoomLayout& layout, FlakeField& snow,
              const SnowArea& snowArea)
{
    screen.DisplaySprite(assets::kNightBackdropSprite, 0, layout.roomTop);
    StepFlakes(snow, snowArea, screen, clock);
    screen.DisplaySprite(RoomFrameSprite(clock.ElapsedMilliseconds()), 0, layout.roomTop);
    screen.DisplaySprite(assets::kClockFaceSprite, layout.faceX, layout.faceY);

    const int hour = clock.LocalHour();
    const int hourMinute = clock.LocalMinute();
    DisplayHand(screen, layout, assets::kHourHandSprite, static_cast<float>(HourAngle(hour, hourMinute)));
    const int minute = clock.LocalMinute();
    const int minuteSecond = clock.LocalSecond();
    DisplayHand(screen, layout, assets::kMinuteHandSprite, MinuteAngle(minute, minuteSecond));
    DisplayHand(screen, layout, assets::kSecondHandSprite, static_cast<float>(SecondAngle(clock.LocalSecond())));
}

} // namespace room
