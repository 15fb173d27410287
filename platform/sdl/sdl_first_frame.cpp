// The SDL screen's first frame: the window's pixels touched on another thread while the pictures are got ready.
#include "platform/sdl/sdl_first_frame.h"

#include <cstring>

#include "platform/threads.h"

namespace platform {

void FirstFrame::Begin(SDL_Window* window)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || !surface->pixels) return;
    void* pixels = surface->pixels;
    const std::size_t bytes = static_cast<std::size_t>(surface->pitch) * surface->h;
    // Without a thread the first frame touches them itself.
    warming_ = StartThread([pixels, bytes] { std::memset(pixels, 0, bytes); });
}

void FirstFrame::PixelsReady()
{
    if (warming_.valid()) warming_.get();
}

} // namespace platform
