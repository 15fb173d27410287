// Desktop 0's mode and the shutdown of the video layer, over SDL2.
#include "platform/system.h"

#include "platform/log.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sdl/sdl_window.h"

#include <SDL.h>

namespace platform {

DisplayMode ExamineDesktop0()
{
    DisplayMode mode;
    PreferVideoDriver();
    if (!VideoReady()) {
        // Every mode starts here, so this is where a missing display is told.
        static bool reported = false;
        if (!reported) Log("no display: %s", SDL_GetError());
        reported = true;
        return mode;
    }
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return mode;
    mode.width = desktop.w;
    mode.height = desktop.h;
    mode.depth = static_cast<int>(SDL_BITSPERPIXEL(desktop.format));
    if (mode.depth == 24) mode.depth = 32;
    mode.refreshRate = desktop.refresh_rate;
    return mode;
}

void ShutdownVideo()
{
    if (SDL_WasInit(0)) SDL_Quit();
}

} // namespace platform
