// ALSA's own messages kept off standard error: SDL may try ALSA first on a machine without a sound card.
#include "platform/sdl/sdl_native.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The program shows no messages: ALSA would print its complaints about a
// missing sound card to standard error.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void QuietAudioDriver()
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler = reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(QuietAlsaErrors);
    // Kept loaded: the handler must stay in place for as long as SDL uses ALSA.
}

} // namespace platform
