// Termination requests on Windows: the console's control events and the session's end told to the screen's windows, taken note of; Windows has no signals to watch.
#include "platform/termination.h"
#include "platform/win32/win32.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<bool> gRequested{false};
std::atomic<bool> gAtOnce{false};

// Runs on a thread of its own that the system starts: only takes note, and
// the scene's loop and the event waits see the flag and end in order.
BOOL WINAPI NoteConsoleEvent(DWORD)
{
    if (gAtOnce) ExitProcess(0);
    gRequested = true;
    return TRUE;
}

} // namespace

void NoteTerminationRequest()
{
    gRequested = true;
}

void WatchTerminationRequests()
{
    // A program of the windowed subsystem has a console only when one was
    // given to it; the preview and the dialog hear of the end of the session
    // through their windows' messages.
    SetConsoleCtrlHandler(NoteConsoleEvent, TRUE);
}

void EndAtOnceOnRequest(bool atOnce)
{
    gAtOnce = atOnce;
    if (atOnce && gRequested) ExitProcess(0);
}

bool TerminationRequested()
{
    return gRequested;
}

// There is no descriptor to poll on Windows: the waits see the flag.
int TerminationDescriptor()
{
    return -1;
}

} // namespace platform
