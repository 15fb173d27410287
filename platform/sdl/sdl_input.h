// Inside the SDL backend: what SDL's events tell of the keyboard and the mouse, gathered for the input facility.
#pragma once

#include <SDL.h>

#include <vector>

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
    // Absolute pointer motion (a pointer warped or set to a place, as remote
    // desktops and virtual machines' tablets do), which relative mode does not
    // report: the pointer's last known place on the display, and how far it
    // went since the last examination. Motion within the settle time after
    // the mouse was acquired only updates the place, and so does a move
    // found with a change of the display's layout, which moves the pointer
    // itself onto what is left of the display, and the move after it.
    bool placeKnown = false;
    int placeX = 0, placeY = 0;
    int placeDx = 0, placeDy = 0;
    Uint64 acquiredAt = 0;
    std::vector<int> layout; // as read with the last move (see DisplayLayoutNow)
    bool layoutJustChanged = false;
    bool renderDeviceReset = false; // the renderer lost its textures
    // A window of ours was asked to close (any of them: the screen's or a
    // cover's), or SDL's quit event came. Kept until the input is released.
    bool closeRequested = false;
    // One of the application's windows held the keyboard focus since the
    // screen opened (the activation, on Windows).
    bool hadFocus = false;

    void Take(const SDL_Event& e);
    // Whether the place (x, y) just read needs the display's layout read
    // after it: the first place, and any move.
    bool LayoutWanted(int x, int y) const { return !placeKnown || x != placeX || y != placeY; }
    // The pointer found at (x, y) on the display at SDL's tick now, with the
    // layout read after it when LayoutWanted said so (else not looked at).
    void TakePlace(int x, int y, const std::vector<int>& layoutNow, Uint64 now);
    // Takes every event waiting in SDL's queue (nothing without video).
    void Drain();
    // Forgets the keys and the mouse (not a render-device reset, nor what
    // the system asked of the windows).
    void Forget();
};

// The one gatherer of the process.
InputGatherer& Gatherer();

} // namespace platform
