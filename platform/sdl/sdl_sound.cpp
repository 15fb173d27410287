// The sound output over SDL2 audio: one device whose callback pulls our mixer, and the sound facility built on it.
#include "platform/backends.h"
#include "platform/log.h"
#include "platform/mixing_sound.h"
#include "platform/ogg_vorbis.h"
#include "platform/sdl/sdl_native.h"

#include <SDL.h>

#include <cstdint>

namespace platform {

namespace {

// Provides: one SDL audio device opened at the mixer's rate, signed 16-bit
// little-endian stereo, whatever the hardware wants (SDL converts), pulling
// 1,024 frames at a time. Leaves out: choosing a device (the system's
// default), recording, and any format change while open.
class SdlSoundDevice final : public SoundDevice {
public:
    bool Open(SoundMixer& mixer) override
    {
        QuietAudioDriver();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{};
        want.freq = mixer.OutputRate();
        want.format = AUDIO_S16LSB;
        want.channels = 2;
        want.samples = kBufferFrames;
        want.callback = &SdlSoundDevice::Callback;
        want.userdata = &mixer;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware wants.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            static bool reported = false;
            if (!reported) Log("no sound device: %s", SDL_GetError());
            reported = true;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void Close() override
    {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void Lock() override { SDL_LockAudioDevice(device_); }
    void Unlock() override { SDL_UnlockAudioDevice(device_); }

private:
    static constexpr Uint16 kBufferFrames = 1024;

    static void SDLCALL Callback(void* userdata, Uint8* stream, int len)
    {
        const std::size_t frames = static_cast<std::size_t>(len) / (2 * sizeof(std::int16_t));
        static_cast<SoundMixer*>(userdata)->Mix(reinterpret_cast<std::int16_t*>(stream), frames);
    }

    SDL_AudioDeviceID device_ = 0;
};

MixingSound& TheSound()
{
    // Never destroyed: the audio thread may still run while the process exits
    // without the orderly release.
    static MixingSound* sound = new MixingSound(*new SdlSoundDevice, &OpenOggVorbis);
    return *sound;
}

} // namespace

Sound& SdlSoundBackend()
{
    return TheSound();
}

void ReleaseSounds()
{
    TheSound().Release();
}

} // namespace platform
