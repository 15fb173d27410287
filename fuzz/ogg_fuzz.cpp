// libFuzzer target: loading a sound from an Ogg Vorbis stream in memory, then playing what it gave.
#include "platform/sound.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// libvorbisfile itself loses its 8-byte list of stream serial numbers when
// opening some malformed streams; that is the library's leak, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::PcmSound pcm;
    if (!platform::DecodeOggVorbis(data, size, pcm)) return 0;
    // Whatever rate and channel count the stream claims, the mixer must walk
    // the decoded samples without stepping outside them.
    platform::SoundMixer mixer(44100);
    mixer.Load(1, std::move(pcm));
    mixer.SetVolume(1, 50);
    mixer.Play(1);
    std::int16_t out[2 * 4096];
    for (int block = 0; block < 64 && mixer.Status(1) == platform::kSoundPlaying; ++block)
        mixer.Mix(out, 4096);
    return 0;
}
