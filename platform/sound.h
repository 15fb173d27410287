// Sounds: whole Ogg Vorbis streams decoded into memory and played once at a gain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

namespace platform {

enum SoundState { kSoundStopped = 0, kSoundPlaying = 1, kSoundPaused = 2, kSoundMissing = 3 };

// The real facility (platform::SdlSoundBackend) provides: one SDL audio
// device opened at 44,100 Hz, signed 16-bit little-endian stereo (SDL converts
// for the hardware); Ogg Vorbis only; every sound decoded whole at load and
// mixed by SoundMixer below in the device's callback. Left out: pausing,
// looping, panning, formats other than Ogg Vorbis. Without a device (no sound
// card) nothing loads: LoadSound and PlaySound answer 0 and every sound reads
// as missing, so the scene stays silent and the playlist starts nothing.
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

// ---------------------------------------------------------------------------
// The pieces the real facility (platform/sdl_sound.cpp) is built from. They
// hold no device, so tests and the fuzz target use them directly.

// Sample memory comes from malloc (so that it can grow and shrink in place).
struct PcmFree {
    void operator()(std::int16_t* p) const { std::free(p); }
};
using PcmSamples = std::unique_ptr<std::int16_t[], PcmFree>;

// 16-bit signed PCM of one whole stream, channels interleaved, at the
// stream's own rate.
struct PcmSound {
    PcmSamples samples;
    std::size_t frames = 0;  // samples per channel
    int channels = 0;
    long rate = 0;
};

// The most PCM one stream may decode to; a stream whose header claims more
// (a corrupted length) gives at most this much.
constexpr std::size_t kMaxPcmBytes = std::size_t{1} << 30;

// Decodes a whole Ogg Vorbis stream lying in memory (read where it lies,
// never copied) to 16-bit signed little-endian PCM at its own channel count
// and rate, through vorbisfile. False when vorbisfile cannot open the stream
// or it yields no sample; a damaged stream gives what could be decoded.
bool DecodeOggVorbis(const std::uint8_t* data, std::size_t length, PcmSound& pcm);

// The loaded sounds under their numbers, their playback state and gain, and
// the mixing of the playing ones into interleaved 16-bit stereo at one output
// rate. Each sound plays at its own rate (linear interpolation) and channel
// count: mono goes to both sides, otherwise the first two channels are left
// and right. Not thread-safe: whoever mixes on another thread serialises the
// calls. Mix never allocates.
class SoundMixer {
public:
    explicit SoundMixer(int outputRate) : outputRate_(outputRate) {}

    // Puts pcm under number n, stopped and at full level; gives back what
    // was under n before (empty when nothing was).
    PcmSound Load(int n, PcmSound pcm);
    // Takes sound n out; gives it back (empty when there was none).
    PcmSound Unload(int n);
    // Stops every sound.
    void StopAll();
    // Removes every sound.
    void Clear();

    // n = -1: every loaded sound. The gain stays until set again.
    void SetVolume(int n, int volume);
    // Stops n, rewinds it and plays it once. False when there is no sound n.
    bool Play(int n);
    // A SoundState; kSoundMissing when there is no sound n.
    int Status(int n) const;

    // Writes frames stereo frames (2 x frames samples) of the mix into out and
    // moves every playing sound on; a sound whose last sample has been mixed
    // is stopped. Silence when nothing plays.
    void Mix(std::int16_t* out, std::size_t frames);

private:
    struct Voice {
        PcmSound pcm;
        std::uint64_t position = 0;  // in frames of the sound, 32.32 fixed point
        std::uint64_t step = 0;      // advance per output frame, 32.32 fixed point
        float amplitude = 1.0f;
        bool playing = false;
    };
    void MixVoice(Voice& voice, float* accumulator, std::size_t frames);

    int outputRate_;
    std::map<int, Voice> voices_;
};

} // namespace platform
