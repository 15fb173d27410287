// Sounds: Ogg Vorbis streams kept where they lie in memory, decoded a little ahead of the mix while they play.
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
// for the hardware); Ogg Vorbis only. Loading a sound opens its stream once to
// check it, reads its bytes in where they lie and keeps only where that is;
// playing opens it afresh, and the device's callback decodes it a few thousand
// samples ahead of what it mixes (SoundMixer below). So a loaded sound holds
// no decoder and no samples, and a playing one a single decoder and a small
// window. Left out: pausing, looping, panning, formats other than Ogg Vorbis.
// Without a device (no sound card) nothing loads: LoadSound and PlaySound
// answer 0 and every sound reads as missing, so the scene stays silent and the
// playlist starts nothing.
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
};

// Gain in hundredths of a decibel for a volume (clamped to 0..100): attenuation only.
int VolumeToGain(int volume);

// ---------------------------------------------------------------------------
// The pieces the real facility (platform/sdl/sdl_sound.cpp) is built from. They
// hold no device, so tests and the fuzz target use them directly.

// One playing of a sound, from its first sample on: 16-bit signed samples,
// channels interleaved, at the sound's own rate. Keeps a window of frames
// decoded ahead of the reader, which only ever moves forwards; the window is
// allocated with the stream and never grows.
class SampleStream {
public:
    // channels and rate must be positive.
    SampleStream(int channels, long rate);
    virtual ~SampleStream();
    SampleStream(const SampleStream&) = delete;
    SampleStream& operator=(const SampleStream&) = delete;

    int Channels() const { return channels_; }
    long Rate() const { return rate_; }

    // Frame `first` and the one after it, decoding further when the window
    // does not hold them. Gives how many of the two the sound has (2, 1 at its
    // last frame, 0 past its end) and points frames at the first. first may
    // not go back, and the frames stay valid until the next call.
    std::size_t Frames(std::uint64_t first, const std::int16_t*& frames);

    // Decodes the next frames, at most `frames` of them, into out (room for
    // frames x Channels() samples); 0 once there are no more. Used through
    // Frames, or on its own to read a whole sound; never both.
    virtual std::size_t Decode(std::int16_t* out, std::size_t frames) = 0;

private:
    int channels_;
    long rate_;
    std::size_t capacity_;     // frames the window holds
    std::unique_ptr<std::int16_t[]> window_;
    std::uint64_t start_ = 0;  // the sound's frame number of the window's first frame
    std::size_t count_ = 0;    // frames in the window
    bool ended_ = false;       // Decode has given its last frame
};

// The most PCM one stream may give; a stream whose header claims more (a
// corrupted length) ends there.
constexpr std::size_t kMaxPcmBytes = std::size_t{1} << 30;

// Opens an Ogg Vorbis stream lying in memory (read where it lies, never
// copied) through vorbisfile, to decode it from its first sample to 16-bit
// signed PCM at the channel count and rate of its first link. Null when
// vorbisfile cannot open the stream or it reports no channel, no rate or no
// samples. It gives at most the samples the stream claims (and kMaxPcmBytes);
// a gap in the data is skipped and a damaged stream ends where decoding can
// go no further. The bytes must outlive the stream.
std::unique_ptr<SampleStream> OpenOggVorbis(const std::uint8_t* data, std::size_t length);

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

// Decodes a whole Ogg Vorbis stream into memory: exactly what OpenOggVorbis
// gives when read to its end. False when it does not open or gives no
// sample. For tests and measurements: the facility itself never holds a
// whole sound.
bool DecodeOggVorbis(const std::uint8_t* data, std::size_t length, PcmSound& pcm);

// The loaded sounds under their numbers, their playback state and gain, and
// the mixing of the playing ones into interleaved 16-bit stereo at one output
// rate. Each sound plays from a SampleStream at its own rate (linear
// interpolation) and channel count: mono goes to both sides, otherwise the
// first two channels are left and right. Not thread-safe: whoever mixes on
// another thread serialises the calls. Mix frees nothing and allocates
// nothing of its own (a stream's decoder may set itself up at its first
// read); streams come in through Play and go back out through Play,
// TakeStopped, Load and Unload, so that the caller frees them where it likes.
class SoundMixer {
public:
    explicit SoundMixer(int outputRate) : outputRate_(outputRate) {}

    // Puts a sound under number n, stopped and at full level; gives back the
    // stream of what was under n before (null when none).
    std::unique_ptr<SampleStream> Load(int n);
    // Takes sound n out; gives back its stream (null when none).
    std::unique_ptr<SampleStream> Unload(int n);
    // Stops every sound.
    void StopAll();
    // Removes every sound and frees their streams.
    void Clear();

    // n = -1: every loaded sound. The gain stays until set again.
    void SetVolume(int n, int volume);
    // Stops n and plays it once from the first sample of stream, a stream of
    // the sound opened afresh. False when there is no sound n or no stream;
    // without a stream a loaded n is stopped all the same. stream comes back
    // holding what the caller is to free: the sound's previous stream, or the
    // one given when it was not taken.
    bool Play(int n, std::unique_ptr<SampleStream>& stream);
    // A SoundState; kSoundMissing when there is no sound n.
    int Status(int n) const;
    // The stream of sound n once it has stopped (null while it plays, or when
    // it has none), so that a finished decoder's memory goes back.
    std::unique_ptr<SampleStream> TakeStopped(int n);

    // Writes frames stereo frames (2 x frames samples) of the mix into out and
    // moves every playing sound on, decoding as it goes; a sound whose last
    // sample has been mixed is stopped. Silence when nothing plays.
    void Mix(std::int16_t* out, std::size_t frames) noexcept;

private:
    struct Voice {
        std::unique_ptr<SampleStream> stream;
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
