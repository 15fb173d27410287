/* Test helper: a small window that holds the desktop's idle back as a video player does, until SIGTERM.
 *
 * SDL holds idle back for as long as its video runs, unless told to allow the
 * screen saver: on Wayland through the idle-inhibit protocol on the window's
 * surface (which counts only while the window shows), on X11 by suspending
 * the server's screen saver. The window is drawn once so that it shows. */
#include <SDL.h>

#include <signal.h>

static volatile sig_atomic_t ended = 0;

static void End(int sig)
{
    (void)sig;
    ended = 1;
}

int main(void)
{
    signal(SIGTERM, End);
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("hv_idle_inhibitor: %s", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("idle inhibitor", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : NULL;
    if (!renderer) {
        SDL_Log("hv_idle_inhibitor: %s", SDL_GetError());
        return 1;
    }
    SDL_DisableScreenSaver();
    while (!ended) {
        SDL_SetRenderDrawColor(renderer, 200, 40, 40, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {}
        SDL_Delay(100);
    }
    SDL_Quit();
    return 0;
}
