// The mixer: loaded sounds under their numbers, their state and gain, mixed into 16-bit stereo.
#pragma once

#include "platform/sample_stream.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace platform {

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

    int OutputRate() const { return outputRate_; }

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
        std::uint64_t position = 0; // in frames of the sound, 32.32 fixed point
        std::uint64_t step = 0;     // advance per output frame, 32.32 fixed point
        float amplitude = 1.0f;
        bool playing = false;
    };
    void MixVoice(Voice& voice, float* accumulator, std::size_t frames);

    int outputRate_;
    std::map<int, Voice> voices_;
};

} // namespace platform
