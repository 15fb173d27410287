// The input facility over SDL2: keyboard and mouse snapshots gathered from SDL's events.
//
// Provides: any-key and per-scancode snapshots, where a key tapped between two
// examinations counts as well as one held; relative mouse movement summed
// between examinations, or when the pointer was moved to a place instead of
// by a distance, the distance it went (after a settle time that lets the
// window map under the pointer); left and right buttons, pressed or held;
// and the system's close requests to the screen's windows, and the
// activation lost to another program's window (where the system means that
// by it). Leaves out: the wheel and the middle button (they change nothing),
// text input, joysticks.
#include "platform/sdl/sdl_input.h"

#include "platform/backends.h"
#include "platform/input.h"
#include "platform/sdl/sdl_native.h"

namespace platform {

namespace {

// Mapping the full-screen window under the pointer may report it where it
// already is; only motion after this long counts.
constexpr Uint64 kSettleMilliseconds = 250;

} // namespace

void InputGatherer::TakePlace(int x, int y, const std::vector<int>& layoutNow, Uint64 now)
{
    if (!LayoutWanted(x, y)) {
        // The layout, had it changed after the last place was read, moved
        // nothing.
        layoutJustChanged = false;
        return;
    }
    // The layout is read after the place. A change of it found with this
    // move may have made it (the pointer moved onto what is left of the
    // display before its place was read), or may make the next one (after):
    // neither is the user's.
    const bool layoutChanged = placeKnown && layoutNow != layout;
    if (mouseAcquired && placeKnown && !layoutChanged && !layoutJustChanged &&
        now - acquiredAt >= kSettleMilliseconds) {
        placeDx += x - placeX;
        placeDy += y - placeY;
    }
    layoutJustChanged = layoutChanged;
    layout = layoutNow;
    placeKnown = true;
    placeX = x;
    placeY = y;
}

void InputGatherer::Take(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
        keyWentDown = true;
        break;
    case SDL_MOUSEMOTION:
        if (mouseAcquired) {
            dxSum += e.motion.xrel;
            dySum += e.motion.yrel;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (!mouseAcquired) break;
        if (e.button.button == SDL_BUTTON_LEFT) leftWentDown = true;
        if (e.button.button == SDL_BUTTON_RIGHT) rightWentDown = true;
        break;
    case SDL_RENDER_DEVICE_RESET:
        renderDeviceReset = true;
        break;
    case SDL_WINDOWEVENT:
        // Only the full-screen screen and its covers are SDL's own windows
        // that a window manager can ask to close; the preview's and the
        // hack's windows are foreign to SDL and never report it.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) hadFocus = true;
        break;
    case SDL_QUIT:
        closeRequested = true;
        break;

    default:
        // The wheel and the middle button change nothing.
        break;
    }
}

void InputGatherer::Drain()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) Take(e);
}

void InputGatherer::Forget()
{
    keyWentDown = leftWentDown = rightWentDown = false;
    dxSum = dySum = 0;
    placeDx = placeDy = 0;
}

InputGatherer& Gatherer()
{
    static InputGatherer gatherer;
    return gatherer;
}

namespace {

class SdlInput final : public Input {
public:
    void ExamineKeyboard() override
    {
        InputGatherer& g = Gatherer();
        g.Drain();
        // A key tapped between two examinations counts as well as one held.
        anyKey_ = g.keyWentDown || AnyKeyHeld();
        g.keyWentDown = false;
        close_ = g.closeRequested;
        // SDL's keyboard focus follows the activation among the
        // application's windows; none of them holding it is another
        // program's window holding it.
        const bool focused = SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetKeyboardFocus() != nullptr;
        g.hadFocus = g.hadFocus || focused;
        activationLost_ = g.hadFocus && !focused && ActivationLossEndsScreen();
    }

    void ExamineMouse() override
    {
        InputGatherer& g = Gatherer();
        g.Drain();
        if (!g.mouseAcquired) {
            // Whatever the pointer did before it was ours does not count.
            if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_TRUE);
            g.mouseAcquired = true;
            g.acquiredAt = SDL_GetTicks64();
            g.Forget();
        }
        int x = 0, y = 0;
        if (SDL_WasInit(SDL_INIT_VIDEO) && PointerPlace(x, y)) {
            if (g.LayoutWanted(x, y)) DisplayLayoutNow(layout_);
            g.TakePlace(x, y, layout_, SDL_GetTicks64());
        }
        // Relative motion where there is some; else how far the pointer was moved to a place.
        const bool relative = g.dxSum != 0 || g.dySum != 0;
        dx_ = relative ? g.dxSum : g.placeDx;
        dy_ = relative ? g.dySum : g.placeDy;
        const Uint32 held = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetMouseState(nullptr, nullptr) : 0;
        left_ = g.leftWentDown || (held & SDL_BUTTON_LMASK) != 0;
        right_ = g.rightWentDown || (held & SDL_BUTTON_RMASK) != 0;
        g.dxSum = g.dySum = 0;
        g.placeDx = g.placeDy = 0;
        g.leftWentDown = g.rightWentDown = false;
        close_ = g.closeRequested;
    }

    int KeyboardPushed(int key) override
    {
        if (key == -1) return anyKey_ ? 1 : 0;
        if (key <= 0 || key >= SDL_NUM_SCANCODES || !SDL_WasInit(SDL_INIT_VIDEO)) return 0;
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        return key < count && state[key] ? 1 : 0;
    }
    int MouseDeltaX() override { return dx_; }
    int MouseDeltaY() override { return dy_; }
    int MouseButton(int button) override
    {
        if (button == 1) return left_ ? 1 : 0;
        if (button == 2) return right_ ? 1 : 0;
        return 0;
    }

    int ActivationLost() override { return activationLost_ ? 1 : 0; }

    void ReleaseMouse(int release) override
    {
        if (!release) return;
        InputGatherer& g = Gatherer();
        if (g.mouseAcquired && SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_FALSE);
        g.mouseAcquired = false;
        g.Forget();
        dx_ = dy_ = 0;
        left_ = right_ = false;
    }

    int CloseRequested() override { return close_ ? 1 : 0; }

    void Release()
    {
        ReleaseMouse(1);
        anyKey_ = false;
        close_ = activationLost_ = false;
        InputGatherer& g = Gatherer();
        g.keyWentDown = false;
        g.closeRequested = g.hadFocus = false;
    }

private:
    static bool AnyKeyHeld()
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        for (int i = 0; i < count; ++i) {
            if (state[i]) return true;
        }
        return false;
    }

    bool anyKey_ = false;
    std::vector<int> layout_; // read with a move, kept to spare an allocation each time
    int dx_ = 0, dy_ = 0;
    bool left_ = false, right_ = false;
    bool close_ = false;
    bool activationLost_ = false;
};

SdlInput& InputInstance()
{
    static SdlInput input;
    return input;
}

} // namespace

Input& SdlInputBackend()
{
    return InputInstance();
}

void ReleaseInput()
{
    InputInstance().Release();
}

} // namespace platform
