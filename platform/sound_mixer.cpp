// The mixer and the volume law.
#include "platform/sound_mixer.h"

#include "platform/sound.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {

// Frames mixed at a time into the float accumulator on the stack.
constexpr std::size_t kMixChunk = 512;

int ClampVolume(int volume)
{
    return std::clamp(volume, 0, 100);
}

float GainToAmplitude(int gain)
{
    if (gain <= -10000) return 0.0f;
    return static_cast<float>(std::pow(10.0, gain / 2000.0));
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

void SoundMixer::Clear()
{
    voices_.clear();
}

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

} // namespace platform
