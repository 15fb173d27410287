// Inside the SDL backend: what SDL's events tell of the keyboard and the mouse, gathered for the input facility.
#pragma once

#include <SDL.h>

namespace platform {

// What SDL's events have told since the last examinations. The screen's flip
// drains the event queue too, so every event passes through here.
struct InputGatherer {
    bool mouseAcquired = false;
    bool keyWentDown = false;
    bool leftWentDown = false;
    bool rightWentDown = false;
    int dxSum = 0;
    int dySum = 0;
    bool renderDeviceReset = false;  // the renderer lost its textures

    void Take(const SDL_Event& e);
    // Takes every event waiting in SDL's queue (nothing without video).
    void Drain();
    // Forgets the keys and the mouse (not a render-device reset).
    void Forget();
};

// The one gatherer of the process.
InputGatherer& Gatherer();

} // namespace platform
