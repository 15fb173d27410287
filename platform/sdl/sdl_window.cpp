// The SDL screen's window: the video layer, the window and its renderer, where a windowed screen shows, the window icon.
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_pixels.h"

#include "platform/decoders.h"
#include "platform/log.h"
#include "platform/sdl/sdl_memory.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sdl/sdl_sprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

bool VideoReady()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // SDL holds the system's screen saver off while its video runs, which
    // for a screen saver means the display never powers down (and on a bare
    // X server, a session bus is looked for, and a helper run, at start-up).
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_DEFAULT);
    RouteSdlMemory();
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool VideoOnWayland()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "wayland") == 0;
}

bool CreateRenderer(SDL_Window* window, bool vsync, RendererChoice& choice)
{
    // On X11 the software renderer's pixels go straight to the window, not
    // through a GL texture (an accelerated renderer never reads this). A
    // Wayland window has no pixels of its own that SDL could write: there
    // they reach it only through a texture, and without one the software
    // renderer cannot be made at all.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, VideoOnWayland() ? "1" : "0", SDL_HINT_DEFAULT);
    Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    if (vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
    // A renderer named in the environment is the user's choice, tried
    // whatever the machine's devices suggest.
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool tryAccelerated =
        HardwareRenderingAvailable() || (named && *named && std::strcmp(named, "software") != 0);
    SDL_Renderer* renderer = tryAccelerated ? SDL_CreateRenderer(window, -1, flags) : nullptr;
    SDL_RendererInfo info{};
    if (renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
        // Our own limiter paces the software renderer; SDL's imitation of
        // a retrace would pace it twice.
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (!renderer) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer) return false;
        choice.software = true;
        choice.vsyncActive = false;
    } else {
        choice.software = false;
        choice.vsyncActive = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    choice.renderer = renderer;
    return true;
}

void SetWindowIcon(SDL_Window* window, const std::uint8_t* png)
{
    DecodedImage image;
    Picture pixels;
    if (!png) return;
    if (!LoadSpritePixels(png, image) || !TakePixels(image, pixels)) {
        static bool reported = false;
        if (!reported) Log("the window icon cannot be decoded: %s", LoadFailureText(image.failure));
        reported = true;
        return;
    }
    SDL_Surface* surface = SurfaceOver(pixels);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

bool ScreenWindow::OpenFullScreen(int x, int y, int w, int h, bool askFullScreen, const std::string& title, bool vsync,
                                  const std::uint8_t* icon)
{
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    Uint32 flags = SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_BORDERLESS;
    if (askFullScreen && FullScreenHonoured()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
    if (!window) return false;
    own = true;
    SetWindowIcon(window, icon);
    RendererChoice choice;
    if (!CreateRenderer(window, vsync, choice)) return false;
    renderer = choice.renderer;
    software = choice.software;
    vsyncActive = choice.vsyncActive;
    width = w;
    height = h;
    windowed = false;
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

bool ScreenWindow::OpenWindowed(std::uint64_t handle, int x, int y, int w, int h, bool stretch, int right, int bottom,
                                const std::uint8_t* icon)
{
    window = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)));
    if (!window) return false;
    own = false;
    WatchForeignWindow(window);
    SetWindowIcon(window, icon);
    RendererChoice choice;
    if (!CreateRenderer(window, true, choice)) return false;
    renderer = choice.renderer;
    software = choice.software;
    vsyncActive = choice.vsyncActive;
    width = w;
    height = h;
    windowed = true;
    areaX = x;
    areaY = y;
    autoStretch = stretch;
    rightOffset = right;
    bottomOffset = bottom;
    area = ShownArea();
    scaledDown = software && autoStretch && (area.w < w || area.h < h);
    if (scaledDown) return true;
    // In the window's own pixel format, the stretch at every flip reads
    // the surface directly instead of converting all of it first.
    Uint32 format = SDL_GetWindowPixelFormat(window);
    if (format == SDL_PIXELFORMAT_UNKNOWN || SDL_BYTESPERPIXEL(format) != 4) format = SDL_PIXELFORMAT_ARGB8888;
    target = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!target || SDL_SetRenderTarget(renderer, target) != 0) return false;
    SDL_SetTextureScaleMode(target, SDL_ScaleModeLinear);
    // Every frame starts from an opaque clear, so the surface is opaque:
    // stretched as a copy it gives the pixels a blend would, for less work.
    SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
    return true;
}

void ScreenWindow::Close()
{
    if (target) SDL_DestroyTexture(target);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) {
        SDL_DestroyWindow(window);
        if (own) SDL_ShowCursor(SDL_ENABLE);
    }
    *this = ScreenWindow{};
}

SDL_Rect ScreenWindow::ShownArea() const
{
    SDL_Rect shown{areaX, areaY, width, height};
    if (autoStretch) {
        int outW = 0, outH = 0;
        SDL_GetRendererOutputSize(renderer, &outW, &outH);
        shown.w = std::max(0, outW - areaX - rightOffset);
        shown.h = std::max(0, outH - areaY - bottomOffset);
    }
    return shown;
}

SDL_Rect ScreenWindow::ScaledDown(int x, int y, int w, int h) const
{
    const double sx = static_cast<double>(area.w) / width;
    const double sy = static_cast<double>(area.h) / height;
    return SDL_Rect{area.x + static_cast<int>(RoundHalfAway(x * sx)), area.y + static_cast<int>(RoundHalfAway(y * sy)),
                    std::max(1, static_cast<int>(RoundHalfAway(w * sx))),
                    std::max(1, static_cast<int>(RoundHalfAway(h * sy)))};
}

namespace {

// One axis of PartInside: the texture's pixels [from, to) of size pixels
// drawn over [at, at + length), and the part of them reaching into [low, high).
bool AxisInside(int size, int at, int length, int low, int high, int& from, int& to, int& partAt, int& partLength)
{
    const long long first = std::max(at, low) - static_cast<long long>(at);
    const long long last = std::min(static_cast<long long>(at) + length, static_cast<long long>(high)) - at;
    if (size <= 0 || length <= 0 || last <= first) return false;
    from = static_cast<int>(first * size / length);
    to = static_cast<int>((last * size + length - 1) / length);
    const long long start = static_cast<long long>(from) * length / size;
    const long long end = (static_cast<long long>(to) * length + size - 1) / size;
    partAt = static_cast<int>(at + start);
    partLength = static_cast<int>(end - start);
    return true;
}

} // namespace

bool PartInside(int tw, int th, const SDL_Rect& dst, const SDL_Rect& bounds, SDL_Rect& src, SDL_Rect& part)
{
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!AxisInside(tw, dst.x, dst.w, bounds.x, bounds.x + bounds.w, x0, x1, part.x, part.w) ||
        !AxisInside(th, dst.y, dst.h, bounds.y, bounds.y + bounds.h, y0, y1, part.y, part.h)) {
        return false;
    }
    src = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    return true;
}

void ScreenWindow::Copy(SDL_Texture* texture, const SDL_Rect& dst)
{
    int tw = 0, th = 0;
    if (!software || SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0 || (tw == dst.w && th == dst.h)) {
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
        return;
    }
    // SDL's software renderer scales a draw that reaches past the surface's
    // edge into a picture of its own at the whole drawn size first: for a
    // room laid out across a window far wider than tall, many times the
    // window. Only the texture's pixels that show are handed to it.
    int w = 0, h = 0;
    SDL_Texture* surface = SDL_GetRenderTarget(renderer);
    if (surface ? SDL_QueryTexture(surface, nullptr, nullptr, &w, &h) != 0
                : SDL_GetRendererOutputSize(renderer, &w, &h) != 0) {
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
        return;
    }
    SDL_Rect bounds{0, 0, w, h};
    if (SDL_RenderIsClipEnabled(renderer)) {
        SDL_Rect clip{};
        SDL_RenderGetClipRect(renderer, &clip);
        if (!SDL_IntersectRect(&bounds, &clip, &bounds)) return;
    }
    SDL_Rect src{}, part{};
    if (PartInside(tw, th, dst, bounds, src, part)) SDL_RenderCopy(renderer, texture, &src, &part);
}

void ScreenWindow::Draw(SDL_Texture* texture, const SDL_Rect& dst, double angle)
{
    if (angle == 0.0) {
        Copy(texture, dst);
        return;
    }
    // A turned picture leaves corners of its box uncovered: they must blend.
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(texture, &mode);
    if (mode != SDL_BLENDMODE_BLEND) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_RenderCopyEx(renderer, texture, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE);
    if (mode != SDL_BLENDMODE_BLEND) SDL_SetTextureBlendMode(texture, mode);
}

void ScreenWindow::StretchIntoWindow()
{
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect shown = ShownArea();
    SDL_RenderCopy(renderer, target, nullptr, &shown);
    SDL_RenderPresent(renderer);
    SDL_SetRenderTarget(renderer, target);
}

bool ScreenWindow::Hidden() const
{
    return (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

} // namespace platform
