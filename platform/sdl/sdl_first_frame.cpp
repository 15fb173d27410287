// The SDL screen's first frame: the window's pixels touched on another thread while the pictures are got ready.
#include "platform/sdl/sdl_first_frame.h"

#include <cstring>
#include <system_error>

namespace platform {

void FirstFrame::Begin(SDL_Window* window)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || !surface->pixels) return;
    void* pixels = surface->pixels;
    const std::size_t bytes = static_cast<std::size_t>(surface->pitch) * surface->h;
    try {
        warming_ = std::async(std::launch::async, [pixels, bytes] { std::memset(pixels, 0, bytes); });
    } catch (const std::system_error&) {
        // No thread: the first frame touches them itself.
    }
}

void FirstFrame::PixelsReady()
{
    if (warming_.valid()) warming_.get();
}

} // namespace platform
