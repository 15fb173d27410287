// Sample streams: the window of frames decoded ahead, and reading a whole stream.
#include "platform/sample_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Samples a playing sound keeps decoded ahead of the mix: 93 ms of a mono
// sound at 44,100 Hz, so that a refill costs well under a device period.
constexpr std::size_t kWindowSamples = 4096;

} // namespace

SampleStream::SampleStream(int channels, long rate)
    : channels_(channels), rate_(rate),
      capacity_(std::max<std::size_t>(2, kWindowSamples / static_cast<std::size_t>(channels))),
      window_(new std::int16_t[capacity_ * static_cast<std::size_t>(channels)])
{
}

SampleStream::~SampleStream() = default;

std::size_t SampleStream::Frames(std::uint64_t first, const std::int16_t*& frames)
{
    frames = nullptr;
    if (first < start_) return 0;
    const std::size_t channels = static_cast<std::size_t>(channels_);
    std::uint64_t offset = first - start_;
    if (offset + 2 > count_ && !ended_) {
        if (offset < count_) {
            // Keep the frames from first on; decode behind them.
            const std::size_t keep = count_ - static_cast<std::size_t>(offset);
            std::memmove(window_.get(), window_.get() + offset * channels, keep * channels * sizeof(std::int16_t));
            count_ = keep;
        } else {
            // Pass over the frames between the window's end and first (only
            // a sound at a rate far above the output's skips any).
            std::uint64_t skip = offset - count_;
            count_ = 0;
            while (skip > 0 && !ended_) {
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(skip, capacity_));
                const std::size_t got = Decode(window_.get(), want);
                if (got == 0) ended_ = true;
                skip -= got;
            }
        }
        start_ = first;
        offset = 0;
        while (count_ < capacity_ && !ended_) {
            const std::size_t got = Decode(window_.get() + count_ * channels, capacity_ - count_);
            if (got == 0) ended_ = true;
            count_ += got;
        }
    }
    if (offset >= count_) return 0;
    frames = window_.get() + offset * channels;
    return static_cast<std::size_t>(std::min<std::uint64_t>(count_ - offset, 2));
}

bool ReadWholeStream(SampleStream& stream, std::size_t sizeHint, PcmSound& pcm)
{
    pcm = PcmSound{};
    const std::size_t channels = static_cast<std::size_t>(stream.Channels());
    const std::size_t frameBytes = channels * sizeof(std::int16_t);
    std::size_t capacity = std::min(sizeHint, kMaxPcmBytes);
    capacity = std::max(capacity - capacity % frameBytes, frameBytes);
    PcmSamples samples(static_cast<std::int16_t*>(std::malloc(capacity)));
    if (!samples) return false;
    std::size_t frames = 0;
    for (;;) {
        if (frames == capacity / frameBytes) {
            std::size_t grown = std::min(capacity * 2, kMaxPcmBytes);
            grown -= grown % frameBytes;
            // A stream gives no more than kMaxPcmBytes.
            if (grown <= capacity) break;
            void* moved = std::realloc(samples.get(), grown);
            if (moved == nullptr) break;
            samples.release();
            samples.reset(static_cast<std::int16_t*>(moved));
            capacity = grown;
        }
        const std::size_t got = stream.Decode(samples.get() + frames * channels, capacity / frameBytes - frames);
        if (got == 0) break;
        frames += got;
    }
    if (frames == 0) return false;
    // The room not used goes back.
    if (frames * frameBytes < capacity) {
        void* shrunk = std::realloc(samples.get(), frames * frameBytes);
        if (shrunk != nullptr) {
            samples.release();
            samples.reset(static_cast<std::int16_t*>(shrunk));
        }
    }
    pcm.samples = std::move(samples);
    pcm.frames = frames;
    pcm.channels = static_cast<int>(channels);
    pcm.rate = stream.Rate();
    return true;
}

} // namespace platform
