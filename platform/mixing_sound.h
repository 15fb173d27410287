// The sound facility built from an output device and our own mixer: sounds kept where they lie, decoded as they play.
#pragma once

#include "platform/sample_stream.h"
#include "platform/sound.h"
#include "platform/sound_mixer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace platform {

// The rate every sound is mixed to and the device plays: 44,100 Hz, so that
// what reaches the device (or the disk file of SDL's "disk" driver in tests)
// is always the same.
constexpr int kMixRate = 44100;

// A sound output that pulls the mix. Once open, it calls the mixer's Mix from
// a thread of its own, holding its lock, for interleaved signed 16-bit stereo
// at the mixer's output rate; the device converts for the hardware.
// platform/sdl/sdl_sound.cpp has the real one.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Opens the output and starts pulling from mixer. False when there is no
    // output (no sound card), said once on standard error.
    virtual bool Open(SoundMixer& mixer) = 0;
    // Stops pulling and closes the output. Only called when open.
    virtual void Close() = 0;
    // Hold off the pulling for a short change of the mixer's state. Only
    // called when open.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// The sound facility over a device and the mixer. Loading a sound opens its
// stream once to check it, reads its bytes in where they lie and keeps only
// where that is; playing opens it afresh, and the device's pulls decode it a
// few thousand samples ahead of what they mix. So a loaded sound holds no
// decoder and no samples, and a playing one a single decoder and a small
// window; a decoder is freed, and its memory given back to the system, once
// its sound has ended (read at SoundStatus) or is played again. Without a
// device nothing loads: LoadSound and PlaySound answer 0 and every sound
// reads as missing.
//
// The mixer's state changes only under the device's lock. Streams are
// opened and freed on the caller's thread, outside the lock: the pulls only
// decode from memory, into the window each stream brought with it.
class MixingSound final : public Sound {
public:
    // openOgg opens an Ogg Vorbis stream (OpenOggVorbis); the device must
    // outlive the facility.
    MixingSound(SoundDevice& device, OpenSampleStream openOgg);
    ~MixingSound() override;
    MixingSound(const MixingSound&) = delete;
    MixingSound& operator=(const MixingSound&) = delete;

    int InitSound() override;
    void UseOggDecoder() override;
    int LoadSound(int n, const std::uint8_t* data, std::size_t length) override;
    void SoundVolume(int n, int volume) override;
    int PlaySound(int n) override;
    int SoundStatus(int n) override;
    void CloseSound() override;

    // Stops the music, closes the output and frees every sound.
    void Release();

private:
    class Locked;
    // Where a loaded sound's stream lies, to be opened afresh at every play.
    struct Source {
        const std::uint8_t* data;
        std::size_t length;
    };

    SoundDevice& device_;
    OpenSampleStream openOgg_;
    bool open_ = false;
    bool oggDecoder_ = false;
    SoundMixer mixer_{kMixRate};
    std::map<int, Source> sources_; // used on the caller's thread only
};

} // namespace platform
