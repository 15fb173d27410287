// The input facility over SDL2: keyboard and relative-mouse snapshots gathered from SDL's events.
//
// Provides: any-key and per-scancode snapshots, where a key tapped between two
// examinations counts as well as one held; relative mouse movement summed
// between examinations; left and right buttons, pressed or held.
// Leaves out: the wheel and the middle button (they change nothing), text
// input, joysticks.
#include "platform/sdl/sdl_input.h"

#include "platform/backends.h"
#include "platform/input.h"

namespace platform {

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
    default:
        // Window events, close requests, the wheel and the middle button
        // change nothing.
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
    }

    void ExamineMouse() override
    {
        InputGatherer& g = Gatherer();
        g.Drain();
        if (!g.mouseAcquired) {
            // Whatever the pointer did before it was ours does not count.
            if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_TRUE);
            g.mouseAcquired = true;
            g.Forget();
        }
        dx_ = g.dxSum;
        dy_ = g.dySum;
        const Uint32 held = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetMouseState(nullptr, nullptr) : 0;
        left_ = g.leftWentDown || (held & SDL_BUTTON_LMASK) != 0;
        right_ = g.rightWentDown || (held & SDL_BUTTON_RMASK) != 0;
        g.dxSum = g.dySum = 0;
        g.leftWentDown = g.rightWentDown = false;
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

    void Release()
    {
        ReleaseMouse(1);
        anyKey_ = false;
        Gatherer().keyWentDown = false;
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
    int dx_ = 0, dy_ = 0;
    bool left_ = false, right_ = false;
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
