// The full-screen scene: set-up of the screen and sprites, the frame loop and the end test.
#include "scene/scene.h"

#include "assets/catalogue.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/termination.h"

namespace scene {

namespace {

constexpr int kRoomArtWidth = 2048;
constexpr platform::Rgb kBlack{0, 0, 0};

// The clock sprites keep their proportions at the room art's scale.
void ZoomClock(platform::Screen& screen, double scale)
{
    for (int sprite = assets::kClockFaceSprite; sprite <= assets::kSecondHandSprite; ++sprite) {
        const int loadedWidth = screen.SpriteWidth(sprite);
        const int loadedHeight = screen.SpriteHeight(sprite);
        screen.ZoomSprite(sprite, room::RoundToInt(loadedWidth * scale), room::RoundToInt(loadedHeight * scale));
    }
}

bool EndsTheScene(platform::Input& input)
{
    return input.KeyboardPushed(-1) || input.MouseDeltaX() != 0 || input.MouseDeltaY() != 0 ||
           input.MouseButton(1) || input.MouseButton(2);
}

} // namespace

double SceneScaleFor(int w, int roomWidth)
{
    if (roomWidth <= 0) roomWidth = kRoomArtWidth;
    return static_cast<double>(w - roomWidth) / roomWidth + 1.0;
}

room::SnowArea SceneSnowArea(int w, int h, double scale)
{
    return room::SnowArea{w, h, room::RoundToInt(4 * scale), room::RoundToInt(14 * scale)};
}

bool SetUpScene(platform::Runtime& rt, const SceneSettings& settings, SceneState& state)
{
    platform::Screen& screen = *rt.screen;
    const platform::DisplayMode& desktop = settings.desktop;
    const int w = desktop.width;
    const int h = desktop.height;
    state = SceneState{};

    // Without a screen there is nothing to flip; the mode ends at once. The
    // screen facility has said why.
    if (!screen.OpenScreen(w, h, desktop.depth, "", true, desktop.refreshRate)) return false;
    screen.MakeScreenTopmost();
    room::LoadRoomSprites(screen);

    TakeCalendarTexts(*rt.clock, state.calendar);
    PaintCalendar(screen, *rt.clock, state.calendar, false);
    screen.SpriteQuality(1);
    screen.SetFrameRate(60);

    state.scale = SceneScaleFor(w, screen.SpriteWidth(assets::kRoomFrameASprite));
    room::ZoomRoom(screen, w, w / 2);
    ZoomClock(screen, state.scale);

    state.layout = room::ClockPlacement(w, h, screen.SpriteWidth(assets::kClockFaceSprite),
                                        screen.SpriteHeight(assets::kClockFaceSprite),
                                        screen.SpriteWidth(assets::kHourHandSprite));
    state.snowArea = SceneSnowArea(w, h, state.scale);
    // A runtime without sound plays no music.
    if (rt.sound) PrepareMusic(*rt.sound, settings.music, state.playlist);
    return true;
}

bool SceneFrame(platform::Runtime& rt, SceneState& state)
{
    platform::Screen& screen = *rt.screen;
    platform::Input& input = *rt.input;
    platform::Clock& clock = *rt.clock;

    input.ExamineKeyboard();
    input.ExamineMouse();

    screen.ClearScreen(kBlack);
    room::DrawRoom(screen, clock, state.layout, state.snow, state.snowArea);

    NewDayRepaint(screen, clock, state.calendar);
    if (rt.sound) AdvancePlaylist(*rt.sound, state.playlist);
    screen.FlipBuffers();

    return EndsTheScene(input);
}

void EndScene(platform::Runtime& rt)
{
    rt.input->ReleaseMouse(1);
    rt.screen->CloseScreen();
}

void RunScene(platform::Runtime& rt, const SceneSettings& settings)
{
    SceneState state;
    if (!SetUpScene(rt, settings, state)) return;
    // A termination request is seen within a frame; the owner of the process then ends it in order.
    while (!SceneFrame(rt, state) && !platform::TerminationRequested()) {
    }
    EndScene(rt);
}

} // namespace scene
