// The room both the scene and the preview draw: sprites, clock placement and hands, calendar lines, one frame.
#include "room/room.h"

#include <cmath>

#include "assets/catalogue.h"
#include "platform/clock.h"
#include "platform/screen.h"

namespace room {

namespace {

constexpr int kCalendarCentreX = 735;
constexpr platform::Rgb kBlack{0, 0, 0};
constexpr platform::Rgb kWhite{255, 255, 255};

void DrawCalendarLine(platform::Screen& screen, const CalendarLine& line)
{
    screen.DrawingFont(line.font);
    const int width = screen.TextWidth(line.text);
    screen.DrawText(kCalendarCentreX - width / 2, line.top, line.text, kBlack, kWhite);
}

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

std::string MonthText(int month)
{
    static const char* const names[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May",  "Jun.",
                                        "Jul.", "Aug.", "Sept.", "Oct.", "Nov."};
    if (month >= 1 && month <= 11) return names[month - 1];
    return "Dec.";
}

std::string WeekdayText(int weekday)
{
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};
    if (weekday >= 0 && weekday <= 5) return names[weekday];
    return "Saturday";
}

void PaintCalendarLines(platform::Screen& screen, const std::vector<CalendarLine>& lines, bool clearFirst)
{
    for (int sprite : {assets::kRoomFrameASprite, assets::kRoomFrameBSprite}) {
        if (!screen.StartDrawing(sprite)) continue;
        if (clearFirst) screen.Box(660, 485, 151, 139, kWhite);
        for (const CalendarLine& line : lines) DrawCalendarLine(screen, line);
        screen.StopDrawing();
    }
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
