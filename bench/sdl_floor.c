/* The start-up floor through SDL: the least an SDL program can do to light the screen, the way the screen saver opens it. */
/*
 * Usage: sdl_floor
 *
 * Starts SDL's video as the screen saver does (the screen saver allowed, no
 * framebuffer acceleration), opens a borderless window the size of desktop 0
 * at (0, 0) with the software renderer, fills it with one colour (a dark
 * green), presents it, and then waits for events until it is killed or asked
 * to quit, presenting again whenever the window is exposed. The difference
 * between this and floor_window is what SDL itself costs before any picture
 * is decoded, scaled or drawn.
 */
#include <SDL.h>

#include <stdio.h>

static void Fill(SDL_Renderer* renderer)
{
    SDL_SetRenderDrawColor(renderer, 0x1E, 0x6B, 0x3A, 0xFF);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
}

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "sdl_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        fprintf(stderr, "sdl_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("sdl_floor", 0, 0, mode.w, mode.h, SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : NULL;
    if (!renderer) {
        fprintf(stderr, "sdl_floor: %s\n", SDL_GetError());
        return 1;
    }
    Fill(renderer);
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) Fill(renderer);
    }
    SDL_Quit();
    return 0;
}
