// Connects start-up to the modes, the image decoder and the real backends.
#include "app/modes.h"

#include "app/startup.h"
#include "imaging/image_decoder.h"
#include "platform/backends.h"
#include "platform/clock.h"
#include "platform/runtime.h"

namespace app {

void RunSceneMode() {}
void RunDialogMode() {}
void RunPreviewMode() { OrderlyExit(); }
void RegisterImageDecoder() { imaging::RegisterSystemImageDecoder(); }
void StopImageDecoder() { imaging::StopImagingService(); }

void InstallRealRuntime()
{
    platform::Runtime& rt = platform::Rt();
    rt.clock = &platform::SystemClock();
    rt.sound = &platform::SdlSoundBackend();
}

} // namespace app
