// Connects start-up to the modes, the image decoder and the real backends.
#include "app/modes.h"

#include "assets/backend_art.h"
#include "dialog/dialog.h"
#include "imaging/image_decoder.h"
#include "platform/backends.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "preview/preview.h"
#include "scene/scene.h"

namespace app {

void RunSceneMode() { scene::RunScene(); }
void RunDialogMode() { dialog::RunSettingsDialog(); }
void RunPreviewMode() { preview::RunPreview(); }
void RegisterImageDecoder() { imaging::RegisterSystemImageDecoder(); }
void StopImageDecoder() { imaging::StopImagingService(); }

void InstallRealRuntime()
{
    platform::Runtime& rt = platform::Rt();
    rt.screen = &platform::SdlScreenBackend(assets::SceneScreenArt());
    rt.input = &platform::SdlInputBackend();
    rt.clock = &platform::SystemClock();
    rt.sound = &platform::SdlSoundBackend();
    rt.windows = &platform::X11WindowsBackend();
    rt.gadgets = &platform::GtkGadgetsBackend(assets::ProgramIconFiles());
}

} // namespace app
