// Sample streams: one playing of a sound as 16-bit PCM, decoded a little ahead of whoever reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace platform {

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
    std::size_t capacity_; // frames the window holds
    std::unique_ptr<std::int16_t[]> window_;
    std::uint64_t start_ = 0; // the sound's frame number of the window's first frame
    std::size_t count_ = 0;   // frames in the window
    bool ended_ = false;      // Decode has given its last frame
};

// Opens a stream of a sound lying in memory (read where it lies), from its
// first sample; null when the bytes are not such a sound. The bytes must
// outlive the stream.
using OpenSampleStream = std::unique_ptr<SampleStream> (*)(const std::uint8_t* data, std::size_t length);

// The most PCM one stream may give; a stream whose data claims more (a
// corrupted length) ends there.
constexpr std::size_t kMaxPcmBytes = std::size_t{1} << 30;

// Sample memory comes from malloc (so that it can grow and shrink in place).
struct PcmFree {
    void operator()(std::int16_t* p) const { std::free(p); }
};
using PcmSamples = std::unique_ptr<std::int16_t[], PcmFree>;

// 16-bit signed PCM of one whole stream, channels interleaved, at the
// stream's own rate.
struct PcmSound {
    PcmSamples samples;
    std::size_t frames = 0; // samples per channel
    int channels = 0;
    long rate = 0;
};

// Reads a stream to its end (at most kMaxPcmBytes) into pcm, starting from a
// buffer of about sizeHint bytes that doubles as the samples arrive. False
// when it gives no sample. For tests and measurements: the sound facility
// itself never holds a whole sound.
bool ReadWholeStream(SampleStream& stream, std::size_t sizeHint, PcmSound& pcm);

} // namespace platform
