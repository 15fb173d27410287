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

// The clock sprites keep their proportions at the room art's scale.
void ZoomClock(platform::Screen& screen, const ArtSizes& art, double scale)
{
    for (int sprite = assets::kClockFaceSprite; sprite <= assets::kSecondHandSprite; ++sprite) {
        const int i = sprite - assets::kClockFaceSprite;
        screen.ZoomSprite(sprite, room::RoundToInt(art.clockWidth[i] * scale),
                          room::RoundToInt(art.clockHeight[i] * scale));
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

void LayOutScene(platform::Screen& screen, int w, int h, SceneState& state)
{
    state.scale = SceneScaleFor(w, state.art.roomWidth);
    room::ZoomRoom(screen, w, w / 2);
    ZoomClock(screen, state.art, state.scale);

    state.layout = room::ClockPlacement(w, h, screen.SpriteWidth(assets::kClockFaceSprite),
                                        screen.SpriteHeight(assets::kClockFaceSprite),
                                        screen.SpriteWidth(assets::kHourHandSprite));
    state.snowArea = SceneSnowArea(w, h, state.scale);
}

void PrepareScene(platform::Runtime& rt, const settings::MusicSettings& music, int w, int h, SceneState& state)
{
    platform::Screen& screen = *rt.screen;
    room::LoadRoomSprites(screen);
    state.art = MeasureArt(screen);

    TakeCalendarTexts(*rt.clock, state.calendar);
    PaintCalendar(screen, *rt.clock, state.calendar, false);
    screen.SpriteQuality(1);
    screen.SetFrameRate(60);

    LayOutScene(screen, w, h, state);
    // A runtime without sound plays no music.
    if (rt.sound) PrepareMusic(*rt.sound, music, state.playlist);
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
    PrepareScene(rt, settings.music, w, h, state);
    return true;
}

bool SceneFrame(platform::Runtime& rt, SceneState& state)
{
    platform::Input& input = *rt.input;
    input.ExamineKeyboard();
    input.ExamineMouse();
    DrawSceneFrame(rt, state);
    return EndsTheScene(input);
}

void DrawSceneFrame(platform::Runtime& rt, SceneState& state)
{
    platform::Screen& screen = *rt.screen;
    platform::Clock& clock = *rt.clock;

    screen.ClearScreen(kBlack);
    room::DrawRoom(screen, clock, state.layout, state.snow, state.snowArea);

    NewDayRepaint(screen, clock, state.calendar);
    if (rt.sound) {
        if (rt.power) FollowDisplayPower(*rt.sound, *rt.power, state.playlist);
        AdvancePlaylist(*rt.sound, state.playlist);
    }
    screen.FlipBuffers();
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
