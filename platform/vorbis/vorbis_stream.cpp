// Ogg Vorbis streams read from memory through libvorbisfile, letting the file pages they have read go behind them.
#include "platform/ogg_vorbis.h"

#include "platform/file_pages.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace platform {

namespace {

// The largest piece asked of ov_read at a time.
constexpr int kReadPiece = 4096;

// The embedded tracks lie in the program's image, whose pages the system
// reads in on first touch; left alone, the resident set would creep up for a
// whole cycle of the playlist as the streams are decoded. Where the system
// lets a file's pages go, a stream lets the pages it has read go behind it,
// and closing it lets go what it read last: the tracks hold a few pages
// each, not their 12 MB. The pages go in whole aligned pieces of
// kLetGoPiece, the most the system maps at once around a page read.
constexpr std::uintptr_t kLetGoPiece = 64 * 1024;

// The stream as vorbisfile reads it: where it lies, how long it is, and the
// read position.
struct MemorySource {
    const std::uint8_t* start;
    std::int64_t length;
    std::int64_t position;
    std::int64_t readFrom = 0; // where the pages still held from reading may start
};

std::size_t SourceRead(void* ptr, std::size_t size, std::size_t nmemb, void* datasource)
{
    auto* source = static_cast<MemorySource*>(datasource);
    if (size == 0) return 0;
    std::size_t wanted = nmemb <= std::numeric_limits<std::size_t>::max() / size
                             ? size * nmemb
                             : std::numeric_limits<std::size_t>::max();
    // A position outside the stream (a seek may put it anywhere) has nothing left.
    std::int64_t left =
        source->position >= 0 && source->position < source->length ? source->length - source->position : 0;
    std::size_t count = std::min(wanted, static_cast<std::size_t>(left));
    if (count > 0) std::memcpy(ptr, source->start + source->position, count);
    source->position += static_cast<std::int64_t>(count);
    if (source->position < source->readFrom) {
        source->readFrom = source->position; // read again after a seek back
    } else {
        const auto base = reinterpret_cast<std::uintptr_t>(source->start);
        const std::uintptr_t from = (base + source->readFrom + kLetGoPiece - 1) & ~(kLetGoPiece - 1);
        const std::uintptr_t to = (base + source->position) & ~(kLetGoPiece - 1);
        if (to > from) {
            LetFilePagesGo(reinterpret_cast<const void*>(from), to - from);
            source->readFrom = static_cast<std::int64_t>(to - base);
        }
    }
    return count / size;
}

int SourceSeek(void* datasource, ogg_int64_t offset, int whence)
{
    auto* source = static_cast<MemorySource*>(datasource);
    switch (whence) {
    case SEEK_SET:
        source->position = offset;
        break;
    case SEEK_CUR:
        source->position += offset;
        break;
    case SEEK_END:
        source->position = source->length + offset;
        break;
    default:
        break;
    }
    return 0;
}

long SourceTell(void* datasource)
{
    return static_cast<long>(static_cast<MemorySource*>(datasource)->position);
}

int SourceClose(void* datasource)
{
    auto* source = static_cast<MemorySource*>(datasource);
    // What the last pieces read and any search left behind go with the decoder.
    LetFilePagesGo(source->start, static_cast<std::size_t>(source->length));
    source->position = 0;
    source->readFrom = 0;
    return 0;
}

// vorbisfile's state and the data source it reads, together at one fixed
// address (vorbisfile keeps a pointer to the source).
struct VorbisFile {
    MemorySource source{};
    OggVorbis_File file{};
    bool open = false;

    VorbisFile() = default;
    VorbisFile(const VorbisFile&) = delete;
    VorbisFile& operator=(const VorbisFile&) = delete;
    ~VorbisFile()
    {
        if (open) ov_clear(&file);
    }
};

class OggVorbisStream final : public SampleStream {
public:
    OggVorbisStream(int channels, long rate, std::size_t byteLimit, std::unique_ptr<VorbisFile> vorbis)
        : SampleStream(channels, rate), vorbis_(std::move(vorbis)), byteLimit_(byteLimit)
    {
    }

    // The samples of every link go out one after the other as 16-bit words
    // in the first link's framing, up to the byte limit, as if poured into
    // one buffer of the claimed size; a partial frame at the very end is
    // dropped.
    std::size_t Decode(std::int16_t* out, std::size_t frames) override
    {
        const std::size_t frameBytes = static_cast<std::size_t>(Channels()) * sizeof(std::int16_t);
        const std::size_t wanted = frames * frameBytes;
        char* bytes = reinterpret_cast<char*>(out);
        std::size_t filled = 0;
        while (filled < wanted) {
            if (stagedStart_ < stagedEnd_) {
                const std::size_t n = std::min(wanted - filled, stagedEnd_ - stagedStart_);
                std::memcpy(bytes + filled, stage_ + stagedStart_, n);
                stagedStart_ += n;
                filled += n;
                continue;
            }
            if (finished_ || !Refill()) break;
        }
        return filled / frameBytes;
    }

private:
    // Decodes the next piece into the stage. False at the end of the stream.
    bool Refill()
    {
        OggVorbis_File* file = &vorbis_->file;
        for (;;) {
            // A chained stream may change its channel count from one link to
            // the next: once a whole frame of the current link would pass the
            // limit, the stream is at its end (vorbisfile delivers no less
            // than a frame).
            const vorbis_info* now = ov_info(file, -1);
            const std::size_t linkFrame = now != nullptr && now->channels > 0
                                              ? static_cast<std::size_t>(now->channels) * sizeof(std::int16_t)
                                              : static_cast<std::size_t>(Channels()) * sizeof(std::int16_t);
            const std::size_t left = byteLimit_ - produced_;
            if (left < linkFrame) break;
            const int piece = static_cast<int>(std::min<std::size_t>(left, kReadPiece));
            long got = ov_read(file, stage_, piece, 0 /* little-endian */, 2 /* 16-bit */, 1 /* signed */, &bitstream_);
            if (got == 0) break; // the end of the stream
            // A gap in the data: go on reading. Every error has used up data,
            // so this comes to an end with the stream.
            if (got < 0) continue;
            produced_ += static_cast<std::size_t>(got);
            stagedStart_ = 0;
            stagedEnd_ = static_cast<std::size_t>(got);
            return true;
        }
        finished_ = true;
        return false;
    }

    std::unique_ptr<VorbisFile> vorbis_;
    std::size_t byteLimit_;
    std::size_t produced_ = 0;
    int bitstream_ = 0;
    bool finished_ = false;
    // What ov_read gave and Decode has not yet passed on.
    char stage_[kReadPiece];
    std::size_t stagedStart_ = 0;
    std::size_t stagedEnd_ = 0;
};

} // namespace

std::unique_ptr<SampleStream> OpenOggVorbis(const std::uint8_t* data, std::size_t length)
{
    if (data == nullptr && length > 0) return nullptr;
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) return nullptr;

    auto vorbis = std::make_unique<VorbisFile>();
    vorbis->source = MemorySource{data, static_cast<std::int64_t>(length), 0};
    ov_callbacks callbacks{};
    callbacks.read_func = &SourceRead;
    callbacks.seek_func = &SourceSeek;
    callbacks.close_func = &SourceClose;
    callbacks.tell_func = &SourceTell;
    // On failure vorbisfile has released what it took.
    if (ov_open_callbacks(&vorbis->source, &vorbis->file, nullptr, 0, callbacks) < 0) return nullptr;
    vorbis->open = true;
    // Learning the length searched the stream's end, and then went back to
    // its start: the pages read on the way are not needed again soon.
    LetFilePagesGo(data, length);
    vorbis->source.readFrom = vorbis->source.position;

    const vorbis_info* info = ov_info(&vorbis->file, -1);
    const ogg_int64_t total = ov_pcm_total(&vorbis->file, -1);
    if (info == nullptr || info->channels < 1 || info->rate < 1 || total <= 0) return nullptr;
    const int channels = info->channels;
    const long rate = info->rate;
    // What the stream claims, but never more than kMaxPcmBytes.
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * sizeof(std::int16_t);
    const std::size_t maxFrames = kMaxPcmBytes / frameBytes;
    const std::size_t limit =
        (static_cast<std::uint64_t>(total) < maxFrames ? static_cast<std::size_t>(total) : maxFrames) * frameBytes;
    return std::make_unique<OggVorbisStream>(channels, rate, limit, std::move(vorbis));
}

bool DecodeOggVorbis(const std::uint8_t* data, std::size_t length, PcmSound& pcm)
{
    pcm = PcmSound{};
    std::unique_ptr<SampleStream> stream = OpenOggVorbis(data, length);
    if (!stream) return false;
    // The buffer doubles as the samples arrive, from a first guess of ten
    // times the stream's size (Vorbis music compresses 5 to 30 times).
    const std::size_t guess = length < kMaxPcmBytes / 10 ? std::max<std::size_t>(length, 4096) * 10 : kMaxPcmBytes;
    return ReadWholeStream(*stream, guess, pcm);
}

} // namespace platform
