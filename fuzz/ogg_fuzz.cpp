// libFuzzer target: loading a sound from an Ogg Vorbis stream in memory, then playing it as the sound facility does.
#include "platform/ogg_vorbis.h"
#include "platform/sound.h"
#include "platform/sound_mixer.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

// libvorbisfile, libvorbis and libogg lose small blocks of their own on some
// malformed streams (vorbisfile its list of stream serial numbers, for one);
// those are the libraries' leaks, not ours. These libraries are built without
// frame pointers, so a leak report's stack ends at the first frame inside
// whichever of them allocated: one suppression per library, since a leak
// allocated inside libvorbis or libogg shows no vorbisfile frame at all.
// Our own frees (ov_clear for every stream we open) are still checked by the
// unit tests under AddressSanitizer, which suppress none of these.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n"
           "leak:libvorbis.so\n"
           "leak:libogg.so\n";
}

namespace {

constexpr std::size_t kBlock = 4096;
constexpr std::size_t kBlocks = 64;
constexpr std::size_t kCheckedSamples = std::size_t{1} << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Loading only opens the stream; each play opens it afresh.
    if (platform::OpenOggVorbis(data, size) == nullptr) return 0;
    std::unique_ptr<platform::SampleStream> stream = platform::OpenOggVorbis(data, size);
    if (stream == nullptr) std::abort(); // opened once, it opens again
    const std::size_t channels = static_cast<std::size_t>(stream->Channels());

    // What the stream holds, read straight from a stream of its own, as far
    // as the mix below is checked (at most kCheckedSamples, whatever the
    // channel count) and one frame further, to know whether it ends there.
    const std::size_t checked = std::min(kBlock * kBlocks, kCheckedSamples / channels);
    std::unique_ptr<platform::SampleStream> reference = platform::OpenOggVorbis(data, size);
    std::vector<std::int16_t> expected((checked + 1) * channels);
    std::size_t frames = 0;
    while (frames < checked + 1) {
        std::size_t got = reference->Decode(expected.data() + frames * channels, checked + 1 - frames);
        if (got == 0) break;
        frames += got;
    }
    reference.reset();
    const bool endKnown = frames <= checked;

    // Mixed at the stream's own rate (where it fits the mixer) the output is
    // the stream's first two channels, sample for sample, and the sound stops
    // in the block that mixes its last sample. At any other rate the mixer
    // must still walk the window without stepping outside it.
    const long rate = stream->Rate();
    const bool ownRate = rate <= std::numeric_limits<int>::max();
    platform::SoundMixer mixer(ownRate ? static_cast<int>(rate) : 44100);
    mixer.Load(1);
    if (!mixer.Play(1, stream)) std::abort();
    std::vector<std::int16_t> out(2 * kBlock);
    for (std::size_t block = 0; block < kBlocks && mixer.Status(1) == platform::kSoundPlaying; ++block) {
        mixer.Mix(out.data(), kBlock);
        if (!ownRate) continue;
        const std::size_t mixed = (block + 1) * kBlock;
        for (std::size_t i = 0; i < kBlock && block * kBlock + i < checked; ++i) {
            const std::size_t frame = block * kBlock + i;
            const std::int16_t left = frame < frames ? expected[frame * channels] : 0;
            const std::int16_t right = frame < frames ? expected[frame * channels + (channels > 1 ? 1 : 0)] : 0;
            if (out[2 * i] != left || out[2 * i + 1] != right) std::abort();
        }
        const int status = mixer.Status(1);
        if (endKnown && status != (mixed >= frames ? platform::kSoundStopped : platform::kSoundPlaying)) std::abort();
        if (!endKnown && mixed <= checked && status != platform::kSoundPlaying) std::abort();
    }
    return 0;
}
