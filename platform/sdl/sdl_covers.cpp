// The SDL screen's covers: a black window above all others on every display beside the full-screen screen's own.
#include "platform/sdl/sdl_covers.h"

#include "platform/log.h"
#include "platform/sdl/sdl_native.h"

namespace platform {

namespace {

void PaintBlack(SDL_Window* window)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
}

} // namespace

void DisplayCovers::Cover(SDL_Window* screen)
{
    Uncover();
    SDL_Rect own{0, 0, 0, 0};
    SDL_GetWindowPosition(screen, &own.x, &own.y);
    SDL_GetWindowSize(screen, &own.w, &own.h);
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect bounds{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(i, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) continue;
        // The screen's own display, or one that shows part of it (a mirror).
        if (SDL_HasIntersection(&bounds, &own)) continue;
        Uint32 flags = SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
        if (FullScreenHonoured()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Window* cover = SDL_CreateWindow("", bounds.x, bounds.y, bounds.w, bounds.h, flags);
        if (!cover) {
            Log("display %d cannot be covered: %s", i + 1, SDL_GetError());
            continue;
        }
        platform::KeepAboveOthers(cover);
        GuardScreenWindow(cover);
        PaintBlack(cover);
        windows_.push_back(cover);
    }
    if (windows_.empty()) return;
    // The cursor was hidden before the covers were made: hidden on them too.
    SDL_SetCursor(nullptr);
    // The screen's window stays the one the keys go to.
    SDL_RaiseWindow(screen);
    if (!watching_) {
        SDL_AddEventWatch(&DisplayCovers::WatchExposure, this);
        watching_ = true;
    }
}

int DisplayCovers::WatchExposure(void* self, SDL_Event* e)
{
    if (e->type != SDL_WINDOWEVENT) return 0;
    if (e->window.event != SDL_WINDOWEVENT_EXPOSED && e->window.event != SDL_WINDOWEVENT_SHOWN &&
        e->window.event != SDL_WINDOWEVENT_SIZE_CHANGED) {
        return 0;
    }
    auto* covers = static_cast<DisplayCovers*>(self);
    for (SDL_Window* cover : covers->windows_) {
        if (SDL_GetWindowID(cover) == e->window.windowID) covers->repaintDue_ = true;
    }
    return 0;
}

void DisplayCovers::Repaint()
{
    if (!repaintDue_) return;
    repaintDue_ = false;
    for (SDL_Window* cover : windows_) PaintBlack(cover);
}

void DisplayCovers::KeepAboveOthers()
{
    for (SDL_Window* cover : windows_) {
        SDL_SetWindowAlwaysOnTop(cover, SDL_TRUE);
        platform::KeepAboveOthers(cover);
    }
}

void DisplayCovers::Uncover()
{
    if (watching_) SDL_DelEventWatch(&DisplayCovers::WatchExposure, this);
    watching_ = false;
    repaintDue_ = false;
    for (SDL_Window* cover : windows_) SDL_DestroyWindow(cover);
    windows_.clear();
}

} // namespace platform
