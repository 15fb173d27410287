// The hand-over of a lost display from the backends to the owner of the process.
#include "platform/termination.h"

namespace platform {

namespace {

DisplayLostHandler gDisplayLost = nullptr;

} // namespace

void SetDisplayLostHandler(DisplayLostHandler handler)
{
    gDisplayLost = handler;
}

void ReportDisplayLost()
{
    if (gDisplayLost) gDisplayLost();
}

} // namespace platform
