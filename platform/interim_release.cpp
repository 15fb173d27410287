// Release steps of facilities whose backends are not linked in yet; a backend's own definitions replace these.
#include "platform/backends.h"

namespace platform {

__attribute__((weak)) void ReleaseSounds() {}
__attribute__((weak)) void ReleaseInput() {}
__attribute__((weak)) void ReleaseScreens() {}
__attribute__((weak)) void ReleaseGadgets() {}
__attribute__((weak)) void ReleaseWindows() {}

} // namespace platform
