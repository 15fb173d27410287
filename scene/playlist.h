// The endless music playlist of the full-screen scene.
#pragma once

namespace scene {

// Loads the ten tracks at the stored volume (only when music is on).
void PrepareMusic();
// Starts the next track when the one before it has ended; once per frame.
void AdvancePlaylist();
// Forgets where the playlist stands (no track to start until PrepareMusic); for tests.
void ResetPlaylist();

} // namespace scene
