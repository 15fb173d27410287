// Inside the SDL backend: the displays beside a full-screen screen's own, covered black while it is open.
#pragma once

#include <SDL.h>

#include <vector>

namespace platform {

// A full-screen screen covers its own display. Every other display gets a
// borderless black window of its size, above all others, with the cursor
// hidden, so that nothing on it shows while the screen is open. Their input
// is SDL's like the screen's own, so it counts as the screen's does.
class DisplayCovers {
public:
    DisplayCovers() = default;
    DisplayCovers(const DisplayCovers&) = delete;
    DisplayCovers& operator=(const DisplayCovers&) = delete;

    // Covers every display that the screen's window does not reach into.
    void Cover(SDL_Window* screen);
    // Paints again the covers whose pixels the window system lost.
    void Repaint();
    // Asks again that every cover stay above all others.
    void KeepAboveOthers();
    void Uncover();

private:
    static int WatchExposure(void* self, SDL_Event* e);

    std::vector<SDL_Window*> windows_;
    bool repaintDue_ = false;
    bool watching_ = false;
};

} // namespace platform
