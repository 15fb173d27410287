// Window and renderer set-up for the SDL screen: the video layer, the renderer's choice, the window icon.
#include "platform/sdl/sdl_window.h"

#include "platform/decoders.h"
#include "platform/log.h"
#include "platform/sdl/sdl_memory.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sdl/sdl_sprites.h"

namespace platform {

bool VideoReady()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // SDL holds the system's screen saver off while its video runs, which
    // for a screen saver means the display never powers down (and on a bare
    // X server, a session bus is looked for, and a helper run, at start-up).
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_DEFAULT);
    RouteSdlMemory();
    const bool ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    EndWhenDisplayGoes();
    return ready;
}

bool CreateRenderer(SDL_Window* window, bool vsync, RendererChoice& choice)
{
    // The software renderer's pixels go straight to the window, not
    // through a GL texture (an accelerated renderer never reads this).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    if (vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
    SDL_Renderer* renderer = HardwareRenderingAvailable() ? SDL_CreateRenderer(window, -1, flags) : nullptr;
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
        if (!reported) Log("the window icon cannot be decoded: no decoder accepts it");
        reported = true;
        return;
    }
    SDL_Surface* surface = SurfaceOver(pixels);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

} // namespace platform
