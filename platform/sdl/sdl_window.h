// Inside the SDL backend: the video layer, the renderer chosen for a window, the window's icon.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform {

// Starts SDL's video layer unless it runs; false when it cannot.
bool VideoReady();

struct RendererChoice {
    SDL_Renderer* renderer = nullptr;
    bool software = false;     // SDL's software renderer: our own limiter paces it
    bool vsyncActive = false;  // presents on the vertical retrace
};

// An accelerated renderer (presenting on the retrace when vsync is asked)
// where one is worth having, else SDL's software renderer. False when
// neither can be made.
bool CreateRenderer(SDL_Window* window, bool vsync, RendererChoice& choice);

// The window's icon from an embedded PNG (only its start is known);
// nothing when png is null or cannot be decoded.
void SetWindowIcon(SDL_Window* window, const std::uint8_t* png);

} // namespace platform
