// Desktop 0's mode and the shutdown of the video layer, over SDL2.
#include "platform/system.h"

#include "platform/log.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

namespace {

// Starts SDL's video on the first of the drivers wanted that opens.
bool StartVideo(bool fullScreenScene)
{
    const char* named = std::getenv("SDL_VIDEODRIVER");
    const std::vector<std::string> drivers =
        named && *named ? std::vector<std::string>{} : VideoDrivers(fullScreenScene);
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers[i].c_str(), SDL_HINT_DEFAULT);
        if (VideoReady()) return true;
        if (i + 1 < drivers.size()) {
            Log("the %s display cannot open (%s): %s instead", drivers[i].c_str(), SDL_GetError(),
                drivers[i + 1].c_str());
        }
    }
    return !drivers.empty() ? false : VideoReady();
}

} // namespace

DisplayMode ExamineDesktop0(bool fullScreenScene)
{
    DisplayMode mode;
    if (!StartVideo(fullScreenScene)) {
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
