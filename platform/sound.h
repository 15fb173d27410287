// Sounds: whole Ogg Vorbis streams decoded into memory and played once at a gain.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum SoundState { kSoundStopped = 0, kSoundPlaying = 1, kSoundPaused = 2, kSoundMissing = 3 };

class Sound {
public:
    virtual ~Sound() = default;
    // Opens the sound output; later calls do nothing. Non-zero on success.
    virtual int InitSound() = 0;
    // Makes LoadSound accept Ogg Vorbis streams.
    virtual void UseOggDecoder() = 0;
    // Decodes the whole stream to 16-bit PCM under number n. Non-zero on success.
    virtual int LoadSound(int n, const std::uint8_t* data, std::size_t length) = 0;
    // n = -1: every loaded sound. volume is clamped to 0..100.
    virtual void SoundVolume(int n, int volume) = 0;
    // Stops, rewinds and plays once. Non-zero if playback started.
    virtual int PlaySound(int n) = 0;
    virtual int SoundStatus(int n) = 0;
};

// Gain in hundredths of a decibel for a volume (clamped to 0..100): attenuation only.
int VolumeToGain(int volume);

} // namespace platform
