// The SDL screen's monitors and covers: a black window above all others on every part of the display beside the full-screen screen's own.
#include "platform/sdl/sdl_covers.h"

#include "platform/log.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sdl/sdl_window.h"

#include <algorithm>

namespace platform {

namespace {

bool SameRect(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// The parts of r that hole does not reach, appended to out: the bands above
// and below the hole, then the parts left and right of it between them.
void AppendOutside(const SDL_Rect& r, const SDL_Rect& hole, std::vector<SDL_Rect>& out)
{
    SDL_Rect cut{};
    if (!SDL_IntersectRect(&r, &hole, &cut)) {
        out.push_back(r);
        return;
    }
    const int right = r.x + r.w, bottom = r.y + r.h, cutRight = cut.x + cut.w, cutBottom = cut.y + cut.h;
    if (cut.y > r.y) out.push_back(SDL_Rect{r.x, r.y, r.w, cut.y - r.y});
    if (cutBottom < bottom) out.push_back(SDL_Rect{r.x, cutBottom, r.w, bottom - cutBottom});
    if (cut.x > r.x) out.push_back(SDL_Rect{r.x, cut.y, cut.x - r.x, cut.h});
    if (cutRight < right) out.push_back(SDL_Rect{cutRight, cut.y, right - cutRight, cut.h});
}

void PaintBlack(SDL_Window* window)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
}

} // namespace

bool MonitorLayout::operator==(const MonitorLayout& o) const
{
    return primary == o.primary && monitors.size() == o.monitors.size() &&
           std::equal(monitors.begin(), monitors.end(), o.monitors.begin(), SameRect);
}

SDL_Rect MonitorLayout::Primary() const
{
    return primary < monitors.size() ? monitors[primary] : SDL_Rect{0, 0, 0, 0};
}

MonitorLayout MonitorsNow()
{
    MonitorLayout layout;
    std::vector<MonitorPlace> places;
    std::size_t primary = 0;
    if (SystemMonitors(places, primary)) {
        for (const MonitorPlace& m : places) layout.monitors.push_back(SDL_Rect{m.x, m.y, m.w, m.h});
        layout.primary = primary < places.size() ? primary : 0;
        return layout;
    }
    bool primaryFound = false;
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect bounds{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(i, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) continue;
        const SDL_Point origin{0, 0};
        if (!primaryFound && SDL_PointInRect(&origin, &bounds)) {
            layout.primary = layout.monitors.size();
            primaryFound = true;
        }
        layout.monitors.push_back(bounds);
    }
    return layout;
}

std::vector<SDL_Rect> CoverAreas(const MonitorLayout& layout)
{
    std::vector<SDL_Rect> covers;
    if (layout.primary >= layout.monitors.size()) return covers;
    // What shows already: the primary, then each cover made.
    std::vector<SDL_Rect> shown{layout.Primary()};
    for (std::size_t i = 0; i < layout.monitors.size(); ++i) {
        const SDL_Rect& monitor = layout.monitors[i];
        if (i == layout.primary || monitor.w <= 0 || monitor.h <= 0) continue;
        std::vector<SDL_Rect> left{monitor};
        for (const SDL_Rect& hole : shown) {
            std::vector<SDL_Rect> outside;
            for (const SDL_Rect& piece : left) AppendOutside(piece, hole, outside);
            left.swap(outside);
        }
        for (const SDL_Rect& piece : left) {
            covers.push_back(piece);
            shown.push_back(piece);
        }
    }
    return covers;
}

SDL_Window* DisplayCovers::MakeCover(const SDL_Rect& r)
{
    Uint32 flags = SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
    // A Wayland window cannot place itself: full screen puts it on the
    // output its place names. An X window manager puts a full-screen window
    // on the monitor of its own choosing (the pointer's, which may be the
    // primary's): there a cover is a borderless window at its place, which
    // the window manager keeps, or where it would not (XWayland's), a
    // window it does not manage.
    const bool wayland = VideoOnWayland();
    const bool placeItself = !wayland && CoversPlaceThemselves();
    if (wayland) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (placeItself) SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "1");
    SDL_Window* window = SDL_CreateWindow("", r.x, r.y, r.w, r.h, flags);
    if (placeItself) SDL_ResetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT);
    if (!window) {
        Log("%dx%d+%d+%d of the display cannot be covered: %s", r.w, r.h, r.x, r.y, SDL_GetError());
        return nullptr;
    }
    platform::KeepAboveOthers(window);
    GuardScreenWindow(window);
    PaintBlack(window);
    return window;
}

void DisplayCovers::Cover(const std::vector<SDL_Rect>& areas, SDL_Window* screen)
{
    std::vector<SDL_Window*> windows;
    std::vector<SDL_Rect> placed;
    std::vector<bool> kept(windows_.size(), false);
    for (const SDL_Rect& area : areas) {
        SDL_Window* window = nullptr;
        for (std::size_t i = 0; i < windows_.size() && !window; ++i) {
            if (!kept[i] && SameRect(areas_[i], area)) {
                kept[i] = true;
                window = windows_[i];
            }
        }
        if (!window) window = MakeCover(area);
        if (!window) continue;
        windows.push_back(window);
        placed.push_back(area);
    }
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        if (!kept[i]) SDL_DestroyWindow(windows_[i]);
    }
    windows_.swap(windows);
    areas_.swap(placed);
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
    areas_.clear();
}

} // namespace platform
