// The DRI probe: whether an accelerated renderer is worth trying on this machine.
#include "platform/sdl/sdl_native.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>

namespace platform {

// Without a DRI device (a card or render node in /dev/dri) the accelerated
// renderer would be Mesa's software OpenGL, which costs half a second to
// start and gains nothing over SDL's own software renderer.
bool HardwareRenderingAvailable()
{
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced && *forced && std::strcmp(forced, "0") != 0) return false;
    DIR* dri = ::opendir("/dev/dri");
    if (!dri) return false;
    bool found = false;
    while (dirent* entry = ::readdir(dri)) {
        if (std::strncmp(entry->d_name, "card", 4) == 0 || std::strncmp(entry->d_name, "renderD", 7) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dri);
    return found;
}

} // namespace platform
