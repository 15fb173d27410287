// Inside the SDL backend: the monitors a full-screen screen shows on, and the parts of them beside its own covered black while it is open.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <vector>

namespace platform {

// The monitors as the system lists them: their places on the whole display
// and which one is the primary (the screen's own).
struct MonitorLayout {
    std::vector<SDL_Rect> monitors;
    std::size_t primary = 0;

    bool operator==(const MonitorLayout& o) const;
    bool operator!=(const MonitorLayout& o) const { return !(*this == o); }
    // The primary's place; the origin and no size when there is no monitor.
    SDL_Rect Primary() const;
};

// The layout now: the system's own list where it gives one (X11's RandR
// monitors), else SDL's displays with the one at the origin as the primary.
MonitorLayout MonitorsNow();

// What must be covered for the primary alone to show anything: every part of
// the other monitors that the primary does not show, as areas that do not
// overlap one another or the primary. A monitor that only shows part of the
// primary (a mirror of it) needs nothing; one that reaches past the primary
// is covered where it does; two that mirror each other share one cover.
std::vector<SDL_Rect> CoverAreas(const MonitorLayout& layout);

// Borderless black windows above all others on the areas to cover, with the
// cursor hidden, so that nothing of the desktop shows while a full-screen
// screen is open. Their input is SDL's like the screen's own, so it counts
// as the screen's does.
class DisplayCovers {
public:
    DisplayCovers() = default;
    DisplayCovers(const DisplayCovers&) = delete;
    DisplayCovers& operator=(const DisplayCovers&) = delete;

    // Covers the areas: a cover already on one stays, the new ones are made
    // before those no longer wanted go (nothing shows between the two).
    // The screen's window keeps the keyboard.
    void Cover(const std::vector<SDL_Rect>& areas, SDL_Window* screen);
    // Paints again the covers whose pixels the window system lost.
    void Repaint();
    // Asks again that every cover stay above all others.
    void KeepAboveOthers();
    void Uncover();
    const std::vector<SDL_Window*>& Windows() const { return windows_; }

private:
    static int WatchExposure(void* self, SDL_Event* e);
    static SDL_Window* MakeCover(const SDL_Rect& area);

    std::vector<SDL_Window*> windows_;
    std::vector<SDL_Rect> areas_; // each window's
    bool repaintDue_ = false;
    bool watching_ = false;
};

} // namespace platform
