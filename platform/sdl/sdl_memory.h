// Inside the SDL backend: SDL's memory, with whole pictures in large blocks.
#pragma once

namespace platform {

// From now on SDL's allocations of kLargeBlockBytes and more (the software
// renderer's textures and surfaces) are large blocks; the rest goes to the
// functions SDL had. Blocks SDL holds from before are freed as before.
void RouteSdlMemory();

} // namespace platform
