// The one owner of the process's life: end requests, the orderly exit and the process's end.
#include "app/lifecycle.h"

#include <cstdio>
#include <cstdlib>

#include "imaging/image_decoder.h"
#include "platform/backends.h"
#include "platform/fonts.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "platform/termination.h"

namespace app {

namespace {

// Every way out of the program ends here, with exit code 0.
[[noreturn]] void EndProcess()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

void InstallEndHandling()
{
    platform::WatchTerminationRequests();
    platform::SetDisplayLostHandler(EndForLostDisplay);
    platform::CatchDisplayLoss();
}

void OrderlyExit()
{
    platform::ReleaseSounds();
    platform::ClosePreferences();
    platform::ReleaseLibraries();
    platform::ReleaseInput();
    platform::ReleaseScreens();
    platform::ReleaseGadgets();
    imaging::StopImagingService();
    platform::ReleaseWindows();
    platform::ReleaseFonts();
    platform::ShutdownVideo();
    EndProcess();
}

void EndForLostDisplay()
{
    // Called inside the X library, perhaps on a worker's thread, while other
    // threads run: nothing else is done, and no static object is destroyed
    // under them.
    std::_Exit(0);
}

} // namespace app
