// The sound facility: Ogg Vorbis sounds loaded under numbers, played once each, at a volume.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum SoundState { kSoundStopped = 0, kSoundPlaying = 1, kSoundPaused = 2, kSoundMissing = 3 };

// Sounds under numbers, each played once from its first sample when asked,
// mixed together into one output. The real facility (platform/backends.h)
// mixes every sound to 44,100 Hz 16-bit stereo and decodes a playing sound a
// little ahead of the output, so that a loaded sound costs no decoding until
// it plays (platform/mixing_sound.h). Left out: pausing, looping, panning,
// formats other than Ogg Vorbis. Without a sound output (no sound card)
// nothing loads: LoadSound and PlaySound answer 0 and every sound reads as
// missing, so the scene stays silent and the playlist starts nothing.
class Sound {
public:
    virtual ~Sound() = default;
    // Opens the sound output; later calls do nothing. Non-zero on success.
    virtual int InitSound() = 0;
    // Makes LoadSound accept Ogg Vorbis streams.
    virtual void UseOggDecoder() = 0;
    // Checks the stream and keeps it under number n, to be decoded as it
    // plays; the bytes must stay in place for as long as the sound is loaded.
    // Non-zero on success.
    virtual int LoadSound(int n, const std::uint8_t* data, std::size_t length) = 0;
    // n = -1: every loaded sound. volume is clamped to 0..100.
    virtual void SoundVolume(int n, int volume) = 0;
    // Stops, rewinds and plays once. Non-zero if playback started.
    virtual int PlaySound(int n) = 0;
    // A SoundState. A played sound reads as stopped from the moment its last
    // sample has been mixed.
    virtual int SoundStatus(int n) = 0;
    // Stops every sound and closes the sound output (an open output keeps
    // some systems from sleeping); the sounds stay loaded, and InitSound
    // opens the output again. While it is closed nothing plays: PlaySound
    // answers 0.
    virtual void CloseSound() = 0;
};

// Gain in hundredths of a decibel for a volume (clamped to 0..100): attenuation only.
int VolumeToGain(int volume);

} // namespace platform
