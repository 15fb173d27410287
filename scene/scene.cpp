// The full-screen scene: set-up of the screen, sprites and music, one frame, and the end test.
#include "scene/scene.h"

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/instance_lock.h"
#include "platform/screen.h"

namespace scene {

namespace {

constexpr platform::Rgb kBlack{0, 0, 0};

} // namespace

void PrepareScene(platform::Runtime& rt, const settings::MusicSettings& music, int w, int h, SceneState& state)
{
    platform::Screen& screen = *rt.screen;
    room::LoadRoomSprites(screen);
    state.art = room::MeasureArt(screen);

    room::TakeCalendarTexts(*rt.clock, state.calendar);
    room::PaintCalendar(screen, *rt.clock, state.calendar, false);
    screen.SpriteQuality(1);

    state.layout = room::LayOutScene(screen, w, h, state.art);
    if (state.music) PrepareMusic(*state.music, music, state.playlist);
}

platform::Sound* ShareMusic(platform::Runtime& rt, const std::string& display, SceneState& state)
{
    if (!rt.sound || !rt.musicLock || !rt.clock) return rt.sound;
    state.sharedMusic = std::make_unique<SharedMusic>(*rt.sound, *rt.musicLock, *rt.clock, display);
    return state.sharedMusic.get();
}

namespace {

bool OpenSceneScreen(platform::Screen& screen, const platform::DisplayMode& display)
{
    if (!screen.OpenScreen(display.width, display.height, display.depth, "", true, display.refreshRate)) return false;
    screen.MakeScreenTopmost();
    return true;
}

} // namespace

bool SetUpScene(platform::Runtime& rt, const SceneSettings& settings, SceneState& state)
{
    state = SceneState{};
    // Before anything shows: a second scene would cover the first and play
    // over its music.
    if (rt.instanceLock && !rt.instanceLock->TryHoldInstance(settings.display)) return false;
    state.music = ShareMusic(rt, settings.display, state);
    state.displayMode = settings.desktop;
    state.displaySize = settings.displaySize;
    // Changes are measured against the size as the same source reads it,
    // which may name the display's size otherwise than desktop 0 does.
    state.sizeReadWidth = settings.desktop.width;
    state.sizeReadHeight = settings.desktop.height;
    int w = 0;
    int h = 0;
    if (state.displaySize && state.displaySize(w, h)) {
        state.sizeReadWidth = w;
        state.sizeReadHeight = h;
    }

    if (!OpenSceneScreen(*rt.screen, state.displayMode)) return false;
    state.openedAt = rt.clock->ElapsedMilliseconds();
    PrepareScene(rt, settings.music, state.displayMode.width, state.displayMode.height, state);
    return true;
}

bool SceneReshape(platform::Runtime& rt, SceneState& state, const std::optional<platform::WindowSize>&)
{
    int w = 0;
    int h = 0;
    if (!state.displaySize || !state.displaySize(w, h)) return false;
    if (w == state.sizeReadWidth && h == state.sizeReadHeight) return false;
    state.sizeReadWidth = w;
    state.sizeReadHeight = h;
    state.displayMode.width = w;
    state.displayMode.height = h;
    rt.input->ReleaseMouse(1);
    platform::Screen& screen = *rt.screen;
    screen.CloseScreen();
    // The screen facility has said why it cannot open.
    state.screenLost = !OpenSceneScreen(screen, state.displayMode);
    // Opening it moves the activation about again.
    state.openedAt = rt.clock->ElapsedMilliseconds();
    state.layout = room::LayOutScene(screen, w, h, state.art);
    return !state.screenLost;
}

void SceneFrame(platform::Runtime& rt, SceneState& state)
{
    rt.input->ExamineKeyboard();
    rt.input->ExamineMouse();
    DrawSceneFrame(rt, state);
}

void DrawSceneFrame(platform::Runtime& rt, SceneState& state)
{
    platform::Screen& screen = *rt.screen;
    platform::Clock& clock = *rt.clock;

    screen.ClearScreen(kBlack);
    room::DrawRoom(screen, clock, state.layout.room, state.snow, state.layout.snowArea);

    room::NewDayRepaint(screen, clock, state.calendar);
    if (state.music) {
        if (rt.power) FollowDisplayPower(*state.music, *rt.power, state.playlist);
        AdvancePlaylist(*state.music, state.playlist);
    }
    screen.FlipBuffers();
}

bool SceneEnds(platform::Runtime& rt, SceneState& state)
{
    if (state.screenLost) return true;
    platform::Input& input = *rt.input;
    if (input.KeyboardPushed(-1) || input.MouseDeltaX() != 0 || input.MouseDeltaY() != 0 || input.MouseButton(1) ||
        input.MouseButton(2)) {
        return true;
    }
    if (input.CloseRequested()) return true;
    // A prompt that pops up must not stay hidden under the scene and take
    // the next key the user types.
    return input.ActivationLost() && rt.clock->ElapsedMilliseconds() - state.openedAt >= kActivationSettleMilliseconds;
}

void EndScene(platform::Runtime& rt, SceneState&)
{
    rt.input->ReleaseMouse(1);
    rt.screen->CloseScreen();
}

} // namespace scene
