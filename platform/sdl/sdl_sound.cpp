// The sound facility over SDL2 audio: Ogg Vorbis decoding, our own mixer, one output device.
#include "platform/backends.h"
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

// Bytes of PCM per byte of Ogg Vorbis that a stream's claimed length is
// believed for at once. Vorbis music compresses 5 to 30 times.
constexpr std::size_t kTrustedRatio = 64;

// Frames mixed at a time into the float accumulator on the stack.
constexpr std::size_t kMixChunk = 512;

// ---------------------------------------------------------------------------
// The stream as vorbisfile reads it: where it lies, how long it is, and the
// read position.

struct MemorySource {
    const std::uint8_t* start;
    std::int64_t length;
    std::int64_t position;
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
    static_cast<MemorySource*>(datasource)->position = 0;
    return 0;
}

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
        PcmSound pcm;
        bool decoded = device_ != 0 && oggDecoder_ && DecodeOggVorbis(data, length, pcm);
        // A failed load leaves the number without a sound, whatever it held.
        PcmSound old;
        {
            Locked lock(device_);
            old = decoded ? mixer_.Load(n, std::move(pcm)) : mixer_.Unload(n);
        }
        return decoded ? 1 : 0;
    }

    void SoundVolume(int n, int volume) override
    {
        Locked lock(device_);
        mixer_.SetVolume(n, volume);
    }

    int PlaySound(int n) override
    {
        Locked lock(device_);
        return mixer_.Play(n) ? 1 : 0;
    }

    int SoundStatus(int n) override
    {
        Locked lock(device_);
        return mixer_.Status(n);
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

    static void SDLCALL Callback(void* userdata, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlSound*>(userdata);
        std::size_t frames = static_cast<std::size_t>(len) / (kOutputChannels * sizeof(std::int16_t));
        self->mixer_.Mix(reinterpret_cast<std::int16_t*>(stream), frames);
    }

    SDL_AudioDeviceID device_ = 0;
    bool oggDecoder_ = false;
    SoundMixer mixer_{kOutputRate};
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

bool DecodeOggVorbis(const std::uint8_t* data, std::size_t length, PcmSound& pcm)
{
    pcm = PcmSound{};
    if (data == nullptr && length > 0) return false;
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) return false;

    MemorySource source{data, static_cast<std::int64_t>(length), 0};
    ov_callbacks callbacks{};
    callbacks.read_func = &SourceRead;
    callbacks.seek_func = &SourceSeek;
    callbacks.close_func = &SourceClose;
    callbacks.tell_func = &SourceTell;

    OggVorbis_File file;
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0) return false;

    vorbis_info* info = ov_info(&file, -1);
    ogg_int64_t total = ov_pcm_total(&file, -1);
    if (info == nullptr || info->channels < 1 || info->rate < 1 || total <= 0) {
        ov_clear(&file);
        return false;
    }
    // vorbisfile owns info: take what is needed before ov_clear frees it.
    const std::size_t channels = static_cast<std::size_t>(info->channels);
    const long rate = info->rate;
    const std::size_t frameBytes = channels * sizeof(std::int16_t);
    // The buffer holds what the stream claims, but never more than kMaxPcmBytes.
    const std::size_t maxFrames = kMaxPcmBytes / frameBytes;
    const std::size_t bytes =
        (static_cast<std::uint64_t>(total) < maxFrames ? static_cast<std::size_t>(total) : maxFrames) * frameBytes;

    // Decoded straight into the sound's own buffer, with no second copy. The
    // claimed length is taken at its word up to kTrustedRatio bytes of PCM per
    // byte of stream (every real track is well inside that); beyond, the buffer
    // grows only as samples arrive, so a damaged header cannot reserve a
    // gigabyte for a few pages.
    std::size_t capacity = length > bytes / kTrustedRatio ? bytes : length * kTrustedRatio;
    capacity = std::max(capacity - capacity % frameBytes, frameBytes);
    PcmSamples samples(static_cast<std::int16_t*>(std::malloc(capacity)));
    if (!samples) {
        ov_clear(&file);
        return false;
    }
    std::size_t filled = 0;
    int bitstream = 0;
    while (filled < bytes) {
        // A chained stream may change its channel count from one link to the
        // next: once a whole frame of the current link no longer fits, the
        // buffer is full (vorbisfile refuses to deliver less than a frame).
        const vorbis_info* now = ov_info(&file, -1);
        const std::size_t frame =
            now != nullptr && now->channels > 0 ? static_cast<std::size_t>(now->channels) * 2 : frameBytes;
        if (bytes - filled < frame) break;
        if (capacity - filled < frame) {
            std::size_t grown = capacity > bytes / 2 ? bytes : capacity * 2;
            void* moved = std::realloc(samples.get(), grown);
            if (moved == nullptr) break;
            samples.release();
            samples.reset(static_cast<std::int16_t*>(moved));
            capacity = grown;
        }
        int piece = static_cast<int>(std::min<std::size_t>(capacity - filled, kReadPiece));
        long got = ov_read(&file, reinterpret_cast<char*>(samples.get()) + filled, piece, 0 /* little-endian */,
                           2 /* 16-bit */, 1 /* signed */, &bitstream);
        if (got == 0) break;   // end of the stream
        if (got < 0) continue; // a gap in the data: go on reading
        filled += static_cast<std::size_t>(got);
    }
    ov_clear(&file);

    // A damaged stream may end early: the sound is what was decoded, and the
    // room it did not use goes back.
    const std::size_t decodedFrames = filled / frameBytes;
    if (decodedFrames == 0) return false;
    if (decodedFrames * frameBytes < capacity) {
        void* shrunk = std::realloc(samples.get(), decodedFrames * frameBytes);
        if (shrunk != nullptr) {
            samples.release();
            samples.reset(static_cast<std::int16_t*>(shrunk));
        }
    }
    pcm.samples = std::move(samples);
    pcm.frames = decodedFrames;
    pcm.channels = static_cast<int>(channels);
    pcm.rate = rate;
    return true;
}

// ---------------------------------------------------------------------------

PcmSound SoundMixer::Load(int n, PcmSound pcm)
{
    Voice& voice = voices_[n];
    PcmSound old = std::move(voice.pcm);
    voice = Voice{};
    voice.pcm = std::move(pcm);
    // The sound's rate against the output's, as a 32.32 step per output frame.
    // Vorbis rates fit 32 bits, so the shift cannot overflow.
    if (voice.pcm.rate > 0 && (static_cast<std::uint64_t>(voice.pcm.rate) >> 32) == 0)
        voice.step = (static_cast<std::uint64_t>(voice.pcm.rate) << 32) / static_cast<std::uint64_t>(outputRate_);
    return old;
}

PcmSound SoundMixer::Unload(int n)
{
    auto it = voices_.find(n);
    if (it == voices_.end()) return PcmSound{};
    PcmSound old = std::move(it->second.pcm);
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

bool SoundMixer::Play(int n)
{
    auto it = voices_.find(n);
    if (it == voices_.end()) return false;
    Voice& voice = it->second;
    voice.position = 0;
    voice.playing = voice.step != 0 && voice.pcm.frames > 0 && voice.pcm.channels > 0;
    return voice.playing;
}

int SoundMixer::Status(int n) const
{
    auto it = voices_.find(n);
    if (it == voices_.end()) return kSoundMissing;
    return it->second.playing ? kSoundPlaying : kSoundStopped;
}

void SoundMixer::MixVoice(Voice& voice, float* accumulator, std::size_t frames)
{
    const std::int16_t* pcm = voice.pcm.samples.get();
    const std::size_t total = voice.pcm.frames;
    const std::size_t channels = static_cast<std::size_t>(voice.pcm.channels);
    const std::size_t right = channels > 1 ? 1 : 0;
    const float amplitude = voice.amplitude;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint64_t index = voice.position >> 32;
        if (index >= total) {
            voice.playing = false;
            return;
        }
        const std::int16_t* here = pcm + index * channels;
        float left = here[0];
        float rightSample = here[right];
        const std::uint32_t fraction = static_cast<std::uint32_t>(voice.position);
        if (fraction != 0 && index + 1 < total) {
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
    if ((voice.position >> 32) >= total) voice.playing = false;
}

void SoundMixer::Mix(std::int16_t* out, std::size_t frames)
{
    float accumulator[kMixChunk * 2];
    while (frames > 0) {
        const std::size_t chunk = std::min(frames, kMixChunk);
        std::fill(accumulator, accumulator + chunk * 2, 0.0f);
        for (auto& entry : voices_)
            if (entry.second.playing) MixVoice(entry.second, accumulator, chunk);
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
