// The sound facility over SDL2 audio: Ogg Vorbis streams decoded as they play, our own mixer, one output device.
#include "platform/backends.h"
#include "platform/large_blocks.h"
#include "platform/log.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sound.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace platform {

namespace {

// The output device's format, fixed so that what reaches the device (or the
// disk file of SDL's "disk" driver in tests) is always the same: 44,100 Hz,
// signed 16-bit little-endian, stereo.
constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;
constexpr Uint16 kOutputFormat = AUDIO_S16LSB;
constexpr Uint16 kOutputBufferFrames = 1024;

// The largest piece asked of ov_read at a time.
constexpr int kReadPiece = 4096;

// Samples a playing sound keeps decoded ahead of the mix: 93 ms of a mono
// sound at 44,100 Hz, so that a refill costs well under a device period.
constexpr std::size_t kWindowSamples = 4096;

// Frames mixed at a time into the float accumulator on the stack.
constexpr std::size_t kMixChunk = 512;

// The embedded tracks lie in the program's image, whose pages the system
// reads in on first touch; left alone, the resident set would creep up for a
// whole cycle of the playlist as the streams are decoded. Where the system
// lets a file's pages go, a stream lets the pages it has read go behind it,
// and a loaded sound lets go what opening it read: the tracks hold a few
// pages each, not their 12 MB. The pages go in whole aligned pieces of
// kLetGoPiece, the most the system maps at once around a page read.
// Elsewhere a loaded sound's bytes are all touched at once, so that its
// whole footprint is there from the load on (a few milliseconds for the ten
// tracks).
constexpr std::uintptr_t kLetGoPiece = 64 * 1024;

void TouchEveryPage(const std::uint8_t* data, std::size_t length)
{
    constexpr std::size_t kPage = 4096;
    volatile std::uint8_t sink = 0;
    for (std::size_t i = 0; i < length; i += kPage) sink = sink ^ data[i];
    if (length > 0) sink = sink ^ data[length - 1];
}

// ---------------------------------------------------------------------------
// The stream as vorbisfile reads it: where it lies, how long it is, and the
// read position.

struct MemorySource {
    const std::uint8_t* start;
    std::int64_t length;
    std::int64_t position;
    std::int64_t readFrom = 0;  // where the pages still held from reading may start
};

std::size_t SourceRead(void* ptr, std::size_t size, std::size_t nmemb, void* datasource)
{
    auto* source = static_cast<MemorySource*>(datasource);
    if (size == 0) return 0;
    std::size_t wanted = nmemb <= std::numeric_limits<std::size_t>::max() / size ? size * nmemb
                                                                                 : std::numeric_limits<std::size_t>::max();
    // A position outside the stream (a seek may put it anywhere) has nothing left.
    std::int64_t left = source->position >= 0 && source->position < source->length
                            ? source->length - source->position
                            : 0;
    std::size_t count = std::min(wanted, static_cast<std::size_t>(left));
    if (count > 0) std::memcpy(ptr, source->start + source->position, count);
    source->position += static_cast<std::int64_t>(count);
    if (source->position < source->readFrom) {
        source->readFrom = source->position;  // read again after a seek back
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
    case SEEK_SET: source->position = offset; break;
    case SEEK_CUR: source->position += offset; break;
    case SEEK_END: source->position = source->length + offset; break;
    default: break;
    }
    return 0;
}

long SourceTell(void* datasource) { return static_cast<long>(static_cast<MemorySource*>(datasource)->position); }

int SourceClose(void* datasource)
{
    auto* source = static_cast<MemorySource*>(datasource);
    // What the last pieces read and any search left behind go with the decoder.
    LetFilePagesGo(source->start, static_cast<std::size_t>(source->length));
    source->position = 0;
    source->readFrom = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// An Ogg Vorbis stream being decoded.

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
            if (got == 0) break;  // the end of the stream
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

// ---------------------------------------------------------------------------

int ClampVolume(int volume) { return std::clamp(volume, 0, 100); }

float GainToAmplitude(int gain)
{
    if (gain <= -10000) return 0.0f;
    return static_cast<float>(std::pow(10.0, gain / 2000.0));
}

// ---------------------------------------------------------------------------
// The real facility: one SDL audio device whose callback runs the mixer.
// Without a device (no sound card) nothing is loaded: LoadSound and PlaySound
// answer 0 and every sound reads as missing, so the scene is silent and the
// playlist never starts a track.
//
// The mixer's state is changed only under the device's lock, which the
// callback runs under. Streams are opened and freed on the caller's thread,
// outside the lock: the callback only decodes from memory, into the window
// each stream brought with it. Its only allocations are vorbisfile's: the
// decoding state at a stream's first read (some 90 KB for these tracks),
// then buffers that grow to the largest page and packet and no further.

class SdlSound final : public Sound {
public:
    int InitSound() override
    {
        if (device_ != 0) return 1;
        QuietAudioDriver();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
        SDL_AudioSpec want{};
        want.freq = kOutputRate;
        want.format = kOutputFormat;
        want.channels = kOutputChannels;
        want.samples = kOutputBufferFrames;
        want.callback = &SdlSound::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware wants.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            static bool reported = false;
            if (!reported) Log("no sound device: %s", SDL_GetError());
            reported = true;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return 0;
        }
        SDL_PauseAudioDevice(device_, 0);
        return 1;
    }

    void UseOggDecoder() override { oggDecoder_ = true; }

    int LoadSound(int n, const std::uint8_t* data, std::size_t length) override
    {
        // Opening checks the stream's headers and learns its length; the
        // decoder is closed again at once, and each play opens its own.
        bool opened = device_ != 0 && oggDecoder_ && OpenOggVorbis(data, length) != nullptr;
        // A failed load leaves the number without a sound, whatever it held.
        std::unique_ptr<SampleStream> old;
        {
            Locked lock(device_);
            old = opened ? mixer_.Load(n) : mixer_.Unload(n);
        }
        if (opened) {
            sources_[n] = Source{data, length};
            // Closing the decoder that checked it let its pages go; where the
            // system cannot, they are all touched now instead.
            if (!LetFilePagesGo(nullptr, 0)) TouchEveryPage(data, length);
        } else {
            sources_.erase(n);
        }
        return opened ? 1 : 0;
    }

    void SoundVolume(int n, int volume) override
    {
        Locked lock(device_);
        mixer_.SetVolume(n, volume);
    }

    int PlaySound(int n) override
    {
        auto source = sources_.find(n);
        std::unique_ptr<SampleStream> stream =
            source != sources_.end() ? OpenOggVorbis(source->second.data, source->second.length) : nullptr;
        bool started = false;
        {
            Locked lock(device_);
            started = mixer_.Play(n, stream);
        }
        // stream now holds the sound's previous playing (or the one not
        // taken), freed here outside the lock.
        Free(std::move(stream));
        return started ? 1 : 0;
    }

    int SoundStatus(int n) override
    {
        std::unique_ptr<SampleStream> finished;
        int status = kSoundMissing;
        {
            Locked lock(device_);
            status = mixer_.Status(n);
            // A sound that has played to its end gives its decoder back.
            if (status == kSoundStopped) finished = mixer_.TakeStopped(n);
        }
        Free(std::move(finished));
        return status;
    }

    // Stops the music, closes the device and frees every sound.
    void Release()
    {
        if (device_ != 0) {
            {
                Locked lock(device_);
                mixer_.StopAll();
            }
            SDL_CloseAudioDevice(device_);
            device_ = 0;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        mixer_.Clear();
        sources_.clear();
        oggDecoder_ = false;
    }

private:
    // Holds the device's lock (which the callback runs under) for a short
    // change of the mixer's state. No device, no callback, nothing to lock.
    class Locked {
    public:
        explicit Locked(SDL_AudioDeviceID device) : device_(device)
        {
            if (device_ != 0) SDL_LockAudioDevice(device_);
        }
        ~Locked()
        {
            if (device_ != 0) SDL_UnlockAudioDevice(device_);
        }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        SDL_AudioDeviceID device_;
    };

    // A decoder is a few hundred small blocks, of sizes that differ from one
    // track to the next: the memory they held goes back to the system, so
    // that track after track does not leave the free memory a little larger.
    static void Free(std::unique_ptr<SampleStream> stream)
    {
        if (!stream) return;
        stream.reset();
        GiveFreedMemoryBack();
    }

    // Where a loaded sound's stream lies, to be opened afresh at every play.
    struct Source {
        const std::uint8_t* data;
        std::size_t length;
    };

    static void SDLCALL Callback(void* userdata, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlSound*>(userdata);
        std::size_t frames = static_cast<std::size_t>(len) / (kOutputChannels * sizeof(std::int16_t));
        self->mixer_.Mix(reinterpret_cast<std::int16_t*>(stream), frames);
    }

    SDL_AudioDeviceID device_ = 0;
    bool oggDecoder_ = false;
    SoundMixer mixer_{kOutputRate};
    std::map<int, Source> sources_;  // used on the caller's thread only
};

SdlSound& TheSdlSound()
{
    // Never destroyed: the audio thread may still run while the process exits
    // without the orderly release.
    static SdlSound* sound = new SdlSound;
    return *sound;
}

} // namespace

int VolumeToGain(int volume)
{
    int v = ClampVolume(volume);
    if (v == 0) return -10000;
    if (v == 100) return 0;
    // The integer part of 2000 x log10(1000 x V), less 10000. V = 1 and 10
    // land exactly on whole numbers, so a hair is added before truncating.
    return static_cast<int>(std::floor(2000.0 * std::log10(1000.0 * v) + 1e-9)) - 10000;
}

// ---------------------------------------------------------------------------

SampleStream::SampleStream(int channels, long rate)
    : channels_(channels),
      rate_(rate),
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
    const std::size_t channels = static_cast<std::size_t>(stream->Channels());
    const std::size_t frameBytes = channels * sizeof(std::int16_t);
    // The buffer doubles as the samples arrive, from a first guess of ten
    // times the stream's size (Vorbis music compresses 5 to 30 times).
    std::size_t capacity = length < kMaxPcmBytes / 10 ? std::max<std::size_t>(length, 4096) * 10 : kMaxPcmBytes;
    capacity = std::max(capacity - capacity % frameBytes, frameBytes);
    PcmSamples samples(static_cast<std::int16_t*>(std::malloc(capacity)));
    if (!samples) return false;
    std::size_t frames = 0;
    for (;;) {
        if (frames == capacity / frameBytes) {
            std::size_t grown = std::min(capacity * 2, kMaxPcmBytes);
            grown -= grown % frameBytes;
            // The stream gives no more than kMaxPcmBytes.
            if (grown <= capacity) break;
            void* moved = std::realloc(samples.get(), grown);
            if (moved == nullptr) break;
            samples.release();
            samples.reset(static_cast<std::int16_t*>(moved));
            capacity = grown;
        }
        const std::size_t got = stream->Decode(samples.get() + frames * channels, capacity / frameBytes - frames);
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
    pcm.rate = stream->Rate();
    return true;
}

// ---------------------------------------------------------------------------

std::unique_ptr<SampleStream> SoundMixer::Load(int n)
{
    Voice& voice = voices_[n];
    std::unique_ptr<SampleStream> old = std::move(voice.stream);
    voice = Voice{};
    return old;
}

std::unique_ptr<SampleStream> SoundMixer::Unload(int n)
{
    auto it = voices_.find(n);
    if (it == voices_.end()) return nullptr;
    std::unique_ptr<SampleStream> old = std::move(it->second.stream);
    voices_.erase(it);
    return old;
}

void SoundMixer::StopAll()
{
    for (auto& entry : voices_) entry.second.playing = false;
}

void SoundMixer::Clear() { voices_.clear(); }

void SoundMixer::SetVolume(int n, int volume)
{
    float amplitude = GainToAmplitude(VolumeToGain(volume));
    if (n == -1) {
        for (auto& entry : voices_) entry.second.amplitude = amplitude;
        return;
    }
    auto it = voices_.find(n);
    if (it != voices_.end()) it->second.amplitude = amplitude;
}

bool SoundMixer::Play(int n, std::unique_ptr<SampleStream>& stream)
{
    auto it = voices_.find(n);
    if (it == voices_.end()) return false;
    Voice& voice = it->second;
    std::swap(voice.stream, stream);
    voice.position = 0;
    voice.step = 0;
    voice.playing = false;
    if (!voice.stream) return false;
    // The sound's rate against the output's, as a 32.32 step per output frame.
    // Vorbis rates fit 32 bits, so the shift cannot overflow.
    const long rate = voice.stream->Rate();
    if (rate > 0 && (static_cast<std::uint64_t>(rate) >> 32) == 0)
        voice.step = (static_cast<std::uint64_t>(rate) << 32) / static_cast<std::uint64_t>(outputRate_);
    voice.playing = voice.step != 0 && voice.stream->Channels() > 0;
    return voice.playing;
}

int SoundMixer::Status(int n) const
{
    auto it = voices_.find(n);
    if (it == voices_.end()) return kSoundMissing;
    return it->second.playing ? kSoundPlaying : kSoundStopped;
}

std::unique_ptr<SampleStream> SoundMixer::TakeStopped(int n)
{
    auto it = voices_.find(n);
    if (it == voices_.end() || it->second.playing) return nullptr;
    return std::move(it->second.stream);
}

void SoundMixer::MixVoice(Voice& voice, float* accumulator, std::size_t frames)
{
    SampleStream& stream = *voice.stream;
    const std::size_t channels = static_cast<std::size_t>(stream.Channels());
    const std::size_t right = channels > 1 ? 1 : 0;
    const float amplitude = voice.amplitude;
    const std::int16_t* here = nullptr;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t have = stream.Frames(voice.position >> 32, here);
        if (have == 0) {
            voice.playing = false;
            return;
        }
        float left = here[0];
        float rightSample = here[right];
        const std::uint32_t fraction = static_cast<std::uint32_t>(voice.position);
        if (fraction != 0 && have > 1) {
            const float t = static_cast<float>(fraction) * (1.0f / 4294967296.0f);
            const std::int16_t* next = here + channels;
            left += (static_cast<float>(next[0]) - left) * t;
            rightSample += (static_cast<float>(next[right]) - rightSample) * t;
        }
        accumulator[2 * i] += left * amplitude;
        accumulator[2 * i + 1] += rightSample * amplitude;
        voice.position += voice.step;
    }
    // The last sample went out in this block: the sound has ended.
    if (stream.Frames(voice.position >> 32, here) == 0) voice.playing = false;
}

void SoundMixer::Mix(std::int16_t* out, std::size_t frames) noexcept
{
    float accumulator[kMixChunk * 2];
    while (frames > 0) {
        const std::size_t chunk = std::min(frames, kMixChunk);
        std::fill(accumulator, accumulator + chunk * 2, 0.0f);
        for (auto& entry : voices_)
            if (entry.second.playing && entry.second.stream) MixVoice(entry.second, accumulator, chunk);
        for (std::size_t i = 0; i < chunk * 2; ++i) {
            float v = std::nearbyint(accumulator[i]);
            out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
        }
        out += chunk * 2;
        frames -= chunk;
    }
}

// ---------------------------------------------------------------------------

Sound& SdlSoundBackend() { return TheSdlSound(); }

void ReleaseSounds() { TheSdlSound().Release(); }

} // namespace platform
