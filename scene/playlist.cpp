// The endless music playlist of the full-screen scene.
#include "scene/playlist.h"

#include "assets/catalogue.h"
#include "platform/power.h"
#include "platform/sound.h"

namespace scene {

void PrepareMusic(platform::Sound& sound, const settings::MusicSettings& music, Playlist& playlist)
{
    playlist.musicOn = music.playMusic == 1;
    if (!playlist.musicOn) return;
    sound.InitSound();
    sound.UseOggDecoder();
    playlist.nextTrack = 1;
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        assets::Asset track = assets::MusicTrack(k);
        sound.LoadSound(k, track.start, track.length);
    }
    sound.SoundVolume(-1, music.musicVolume);
}

void AdvancePlaylist(platform::Sound& sound, Playlist& playlist)
{
    if (!playlist.musicOn || playlist.asleep) return;
    // Ten tests in a fixed order: test k starts track k once the track before
    // it (track 10 for track 1) has stopped. A track that fails to start stays
    // stopped, so the next test starts the one after it in the same pass.
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        const int preceding = k == 1 ? assets::kTrackCount : k - 1;
        if (playlist.nextTrack == k && sound.SoundStatus(preceding) == platform::kSoundStopped) {
            sound.PlaySound(k);
            playlist.nextTrack = k == assets::kTrackCount ? 1 : k + 1;
        }
    }
}

void FollowDisplayPower(platform::Sound& sound, platform::Power& power, Playlist& playlist)
{
    if (!playlist.musicOn || playlist.nextTrack == 0) return;
    const bool on = power.DisplayOn();
    if (!on && !playlist.asleep) {
        sound.CloseSound();
        playlist.asleep = true;
    } else if (on && playlist.asleep) {
        sound.InitSound();
        playlist.asleep = false;
    }
}

} // namespace scene
