// The endless music playlist of the full-screen scene.
#include "scene/playlist.h"

namespace scene {

// Filled in together with the sound facility.
void PrepareMusic() {}
void AdvancePlaylist() {}

} // namespace scene
