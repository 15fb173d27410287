// The endless music playlist of the full-screen scene.
#pragma once

#include <cstdint>

#include "settings/settings.h"

namespace platform {
class Power;
class Sound;
} // namespace platform

namespace scene {

// Where the playlist of one scene stands.
struct Playlist {
    bool musicOn = false;       // the music settings said "A = 1" when the music was prepared
    std::int32_t nextTrack = 0; // the track to start next, 1 to 10; 0 until the music is prepared
    bool asleep = false;        // the display is off: the sound output is closed
};

// Only when the music is on: opens the sound device, loads the ten tracks at
// the stored volume and sets the playlist to start at track 1.
void PrepareMusic(platform::Sound& sound, const settings::MusicSettings& music, Playlist& playlist);
// Starts the next track when the one before it has ended; once per frame.
// Does nothing until the music has been prepared, when it is off, or while
// the display is off.
void AdvancePlaylist(platform::Sound& sound, Playlist& playlist);
// Follows the display's power, once per frame before AdvancePlaylist, once
// the music has been prepared and when it is on: when the display goes off,
// the track playing stops and the sound output closes (an open output keeps
// the system awake); when it comes back, the output opens again and
// AdvancePlaylist starts the track after the one cut off.
void FollowDisplayPower(platform::Sound& sound, platform::Power& power, Playlist& playlist);

} // namespace scene
