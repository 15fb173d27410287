// The full-screen scene: set-up of the screen and sprites, the frame loop, the clock and the end test.
#include "scene/scene.h"

#include <cmath>
#include <string>

#include "app/program.h"
#include "assets/catalogue.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "scene/playlist.h"
#include "scene/snowfall.h"

namespace scene {

namespace {

constexpr int kRoomArtWidth = 2048;
constexpr platform::Rgb kBlack{0, 0, 0};

SceneGeometry geometry;

int RoundToInt(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

void DisplayHand(platform::Screen& screen, int sprite, float angle)
{
    screen.RotateSprite(sprite, angle, platform::kRotateAbsolute);
    screen.DisplaySprite(sprite, geometry.handX, geometry.handPivotY - screen.SpriteHeight(sprite) / 2);
}

} // namespace

int SceneBandTop(int w, int h)
{
    return (h - w / 2) / 2;
}

SceneGeometry ComputeGeometry(int w, int h, int faceWidth, int faceHeight, int handWidth)
{
    SceneGeometry g;
    g.sceneBandTop = SceneBandTop(w, h);
    g.clockX = (w / 16) * 3;
    g.clockY = g.sceneBandTop + h / 16;
    g.handX = g.clockX + faceWidth / 2 - handWidth / 2;
    g.handPivotY = g.clockY + faceHeight / 2;
    return g;
}

double SceneScaleFor(int w, int roomWidth)
{
    if (roomWidth <= 0) roomWidth = kRoomArtWidth;
    return static_cast<double>(w - roomWidth) / roomWidth + 1.0;
}

const SceneGeometry& Geometry()
{
    return geometry;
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
    // The number formed by the count's last three characters; for a count that
    // is never negative this is the count mod 1000.
    std::string text = std::to_string(elapsedMilliseconds);
    if (text.size() > 3) text = text.substr(text.size() - 3);
    return std::stoi(text) < 500 ? assets::kRoomFrameASprite : assets::kRoomFrameBSprite;
}

bool SetUpScene()
{
    platform::Screen& screen = *platform::Rt().screen;
    app::ProgramValues& program = app::Program();
    const int w = program.desktop0.width;
    const int h = program.desktop0.height;

    // Without a screen there is nothing to flip; the mode ends at once.
    if (!screen.OpenScreen(w, h, program.desktop0.depth, "", true, program.desktop0.refreshRate)) return false;
    screen.MakeScreenTopmost();

    for (int sprite = assets::kFirstFlakeSprite; sprite <= assets::kSecondHandSprite; ++sprite) {
        screen.LoadSprite(sprite, assets::SpriteAsset(sprite).start);
    }

    TakeCalendarTexts();
    PaintCalendar(false);
    screen.SpriteQuality(1);
    screen.SetFrameRate(60);

    const double scale = SceneScaleFor(w, screen.SpriteWidth(assets::kRoomFrameASprite));
    program.sceneScale = scale;

    for (int sprite : {assets::kRoomFrameASprite, assets::kRoomFrameBSprite, assets::kNightBackdropSprite}) {
        screen.ZoomSprite(sprite, w, w / 2);
    }
    for (int sprite = assets::kClockFaceSprite; sprite <= assets::kSecondHandSprite; ++sprite) {
        const int loadedWidth = screen.SpriteWidth(sprite);
        const int loadedHeight = screen.SpriteHeight(sprite);
        screen.ZoomSprite(sprite, RoundToInt(loadedWidth * scale), RoundToInt(loadedHeight * scale));
    }

    geometry = ComputeGeometry(w, h, screen.SpriteWidth(assets::kClockFaceSprite),
                               screen.SpriteHeight(assets::kClockFaceSprite), screen.SpriteWidth(assets::kHourHandSprite));
    ArmMidnightRepaint();
    PrepareMusic();
    return true;
}

bool SceneFrame()
{
    platform::Screen& screen = *platform::Rt().screen;
    platform::Input& input = *platform::Rt().input;
    platform::Clock& clock = *platform::Rt().clock;

    input.ExamineKeyboard();
    input.ExamineMouse();

    screen.ClearScreen(kBlack);
    screen.DisplaySprite(assets::kNightBackdropSprite, 0, geometry.sceneBandTop);

    // The snow falls between the backdrop and the room, so it shows only
    // through the window panes.
    for (int n = 1; n <= kFlakeCount; ++n) StepFlake(n);

    screen.DisplaySprite(RoomFrameSprite(clock.ElapsedMilliseconds()), 0, geometry.sceneBandTop);
    screen.DisplaySprite(assets::kClockFaceSprite, geometry.clockX, geometry.clockY);

    // Every hand reads its own fields of the time, in this order.
    const int hour = clock.LocalHour();
    const int hourMinute = clock.LocalMinute();
    DisplayHand(screen, assets::kHourHandSprite, static_cast<float>(HourAngle(hour, hourMinute)));
    const int minute = clock.LocalMinute();
    const int minuteSecond = clock.LocalSecond();
    DisplayHand(screen, assets::kMinuteHandSprite, MinuteAngle(minute, minuteSecond));
    DisplayHand(screen, assets::kSecondHandSprite, static_cast<float>(SecondAngle(clock.LocalSecond())));

    MidnightRepaint();
    AdvancePlaylist();
    screen.FlipBuffers();

    return input.KeyboardPushed(-1) || input.MouseDeltaX() != 0 || input.MouseDeltaY() != 0 ||
           input.MouseButton(1) || input.MouseButton(2);
}

void EndScene()
{
    platform::Rt().input->ReleaseMouse(1);
    platform::Rt().screen->CloseScreen();
}

void RunScene()
{
    if (!SetUpScene()) return;
    while (!SceneFrame()) {
    }
    EndScene();
}

} // namespace scene
