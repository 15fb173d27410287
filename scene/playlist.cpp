// The endless music playlist of the full-screen scene.
#include "scene/playlist.h"

#include "app/program.h"
#include "assets/catalogue.h"
#include "platform/runtime.h"
#include "platform/sound.h"

#include <cstdint>

namespace scene {

namespace {

// The track to start next, 1 to 10; 0 until the music is prepared.
std::int32_t nextTrack = 0;

bool MusicOn() { return app::Program().musicSettings.playMusic == 1; }

} // namespace

void PrepareMusic()
{
    if (!MusicOn()) return;
    platform::Sound& sound = *platform::Rt().sound;
    sound.InitSound();
    sound.UseOggDecoder();
    nextTrack = 1;
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        assets::Asset track = assets::MusicTrack(k);
        sound.LoadSound(k, track.start, track.length);
    }
    sound.SoundVolume(-1, app::Program().musicSettings.musicVolume);
}

void AdvancePlaylist()
{
    if (!MusicOn()) return;
    platform::Sound& sound = *platform::Rt().sound;
    // Ten tests in a fixed order: test k starts track k once the track before
    // it (track 10 for track 1) has stopped. A track that fails to start stays
    // stopped, so the next test starts the one after it in the same pass.
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        const int preceding = k == 1 ? assets::kTrackCount : k - 1;
        if (nextTrack == k && sound.SoundStatus(preceding) == platform::kSoundStopped) {
            sound.PlaySound(k);
            nextTrack = k == assets::kTrackCount ? 1 : k + 1;
        }
    }
}

void ResetPlaylist() { nextTrack = 0; }

} // namespace scene
