// Connects start-up to the modes, the image decoder and the real backends.
#include "app/modes.h"

#include "app/startup.h"
#include "platform/clock.h"
#include "platform/runtime.h"

namespace app {

void RunSceneMode() {}
void RunDialogMode() {}
void RunPreviewMode() { OrderlyExit(); }
void RegisterImageDecoder() {}
void StopImageDecoder() {}

void InstallRealRuntime()
{
    platform::Runtime& rt = platform::Rt();
    rt.clock = &platform::SystemClock();
}

} // namespace app
