// Tests of the sound facility: the volume law, Ogg Vorbis streams decoded from memory, the mixer, the facility over a device, and the SDL device.
#include "platform/sound.h"

#include "assets/catalogue.h"
#include "platform/backends.h"
#include "platform/mixing_sound.h"
#include "platform/ogg_vorbis.h"
#include "platform/sample_stream.h"
#include "platform/sound_mixer.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HV_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HV_SANITIZER_HEAP 1
#endif
#endif
#include <cstddef>
#ifdef HV_SANITIZER_HEAP
// The sanitizers' allocator replaces malloc's, and answers for itself (GCC
// installs no header for this one).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::DecodeOggVorbis;
using platform::PcmSound;
using platform::SampleStream;
using platform::SoundMixer;

const std::string kFixtures = std::string(HV_SOURCE_DIR) + "/tests/fixtures/ogg/";

// A file's bytes in a heap block of exactly their size, so that AddressSanitizer
// sees any read past the end.
std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream as vorbisfile decodes it from the file itself, through its own stdio source.
struct FileDecode {
    bool opened = false;
    ogg_int64_t total = 0;
    std::vector<std::int16_t> samples;
};

FileDecode DecodeFile(const std::string& path, bool wantSamples)
{
    FileDecode out;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) < 0) return out;
    out.opened = true;
    out.total = ov_pcm_total(&file, -1);
    char piece[4096];
    int bitstream = 0;
    while (wantSamples) {
        long got = ov_read(&file, piece, sizeof piece, 0, 2, 1, &bitstream);
        if (got == 0) break;
        if (got < 0) continue;
        const auto* s = reinterpret_cast<const std::int16_t*>(piece);
        out.samples.insert(out.samples.end(), s, s + got / 2);
    }
    ov_clear(&file);
    return out;
}

std::vector<std::int16_t> Samples(const PcmSound& pcm)
{
    return std::vector<std::int16_t>(pcm.samples.get(), pcm.samples.get() + pcm.frames * pcm.channels);
}

// ---------------------------------------------------------------------------
// Volume law

TEST(VolumeToGain, FollowsTheVolumeLawAndClamps)
{
    struct Case {
        int volume;
        int gain;
    };
    const Case cases[] = {
        {0, -10000},
        {1, -4000},
        {10, -2000},
        {25, -1205},
        {50, -603},
        {75, -250},
        {99, -9},
        {100, 0},
        // Outside 0..100 the volume is clamped.
        {-5, -10000},
        {INT_MIN, -10000},
        {150, 0},
        {INT_MAX, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::VolumeToGain(c.volume), c.gain) << "volume " << c.volume;
}

TEST(VolumeToGain, OnlyAttenuatesAndNeverFallsAsTheVolumeRises)
{
    int previous = platform::VolumeToGain(0);
    for (int v = 0; v <= 100; ++v) {
        int gain = platform::VolumeToGain(v);
        EXPECT_LE(gain, 0) << "volume " << v;
        EXPECT_GE(gain, previous) << "volume " << v;
        previous = gain;
    }
}

// ---------------------------------------------------------------------------
// Decoding

struct GoodStream {
    const char* file;
    std::size_t frames; // the length the stream was made with
    int channels;
    long rate;
};

void PrintTo(const GoodStream& s, std::ostream* os)
{
    *os << s.file;
}

class DecodeGoodStream : public testing::TestWithParam<GoodStream> {};

TEST_P(DecodeGoodStream, GivesTheWholeStreamAsVorbisfileReadsItFromTheFile)
{
    const GoodStream& s = GetParam();
    std::vector<std::uint8_t> bytes = ReadBytes(kFixtures + s.file);
    ASSERT_FALSE(bytes.empty());
    PcmSound pcm;
    ASSERT_TRUE(DecodeOggVorbis(bytes.data(), bytes.size(), pcm));
    EXPECT_EQ(pcm.frames, s.frames);
    EXPECT_EQ(pcm.channels, s.channels);
    EXPECT_EQ(pcm.rate, s.rate);
    FileDecode reference = DecodeFile(kFixtures + s.file, true);
    ASSERT_TRUE(reference.opened);
    EXPECT_EQ(reference.total, static_cast<ogg_int64_t>(s.frames));
    EXPECT_TRUE(Samples(pcm) == reference.samples);
}

// A test name from a fixture's file name.
std::string FixtureName(const char* file)
{
    std::string name = file;
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeGoodStream,
                         testing::Values(GoodStream{"sweep-mono-44100.ogg", 88200, 1, 44100},
                                         GoodStream{"sine-stereo-22050.ogg", 11025, 2, 22050}),
                         [](const testing::TestParamInfo<GoodStream>& p) { return FixtureName(p.param.file); });

// Every embedded track decodes to exactly the length vorbisfile reports for it, mono 16-bit at 44,100 Hz.
TEST(DecodeEmbeddedTracks, EachGivesItsWholeLengthInMono)
{
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        assets::Asset track = assets::MusicTrack(k);
        ASSERT_GT(track.length, 0u) << "track " << k << " is not embedded";
        char name[64];
        std::snprintf(name, sizeof name, "/assets/music/MusicTrack%02d.ogg", k);
        FileDecode reference = DecodeFile(std::string(HV_SOURCE_DIR) + name, false);
        ASSERT_TRUE(reference.opened) << name;
        PcmSound pcm;
        ASSERT_TRUE(DecodeOggVorbis(track.start, track.length, pcm)) << "track " << k;
        EXPECT_EQ(static_cast<ogg_int64_t>(pcm.frames), reference.total) << "track " << k;
        EXPECT_EQ(pcm.channels, 1) << "track " << k;
        EXPECT_EQ(pcm.rate, 44100) << "track " << k;
    }
}

struct DamagedStream {
    const char* file;
    bool loads;
    std::size_t minFrames, maxFrames; // when it loads
};

void PrintTo(const DamagedStream& s, std::ostream* os)
{
    *os << s.file;
}

class DecodeDamagedStream : public testing::TestWithParam<DamagedStream> {};

TEST_P(DecodeDamagedStream, FailsCleanlyOrGivesWhatCouldBeDecoded)
{
    const DamagedStream& s = GetParam();
    std::vector<std::uint8_t> bytes = ReadBytes(kFixtures + s.file);
    ASSERT_FALSE(bytes.empty());
    PcmSound pcm;
    ASSERT_EQ(DecodeOggVorbis(bytes.data(), bytes.size(), pcm), s.loads);
    if (!s.loads) {
        EXPECT_EQ(pcm.samples, nullptr);
        EXPECT_EQ(pcm.frames, 0u);
        return;
    }
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.rate, 44100);
    EXPECT_GE(pcm.frames, s.minFrames);
    EXPECT_LE(pcm.frames, s.maxFrames);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeDamagedStream,
                         testing::Values(
                             // Ends at the last whole page.
                             DamagedStream{"truncated.ogg", true, 29376, 29376},
                             // The scrambled page is a gap; the pages after it still play.
                             DamagedStream{"corrupted.ogg", true, 1, 88199},
                             // Claims 2^40 samples but holds the sweep: the buffer is capped and
                             // the sound ends where the data ends (the last block untrimmed).
                             DamagedStream{"bogus-length.ogg", true, 88320, 88320},
                             // The whole mono sweep, then stereo frames for as long as the
                             // claimed length leaves room for them.
                             DamagedStream{"chained-mono-then-stereo.ogg", true, 88201, 88200 + 11025},
                             DamagedStream{"headers-only.ogg", false, 0, 0}, DamagedStream{"not-ogg.ogg", false, 0, 0}),
                         [](const testing::TestParamInfo<DamagedStream>& p) { return FixtureName(p.param.file); });

TEST(DecodeDamagedStream, EmptyStreamFails)
{
    PcmSound pcm;
    std::vector<std::uint8_t> none;
    EXPECT_FALSE(DecodeOggVorbis(none.data(), 0, pcm));
    EXPECT_FALSE(DecodeOggVorbis(nullptr, 0, pcm));
}

// Cut anywhere, the sweep fails or gives the beginning of what the whole stream gives.
TEST(DecodeDamagedStream, EveryTruncationGivesABeginningOfTheWhole)
{
    std::vector<std::uint8_t> whole = ReadBytes(kFixtures + "sweep-mono-44100.ogg");
    PcmSound full;
    ASSERT_TRUE(DecodeOggVorbis(whole.data(), whole.size(), full));
    for (std::size_t cut = 0; cut < whole.size(); cut += 37) {
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        PcmSound pcm;
        if (!DecodeOggVorbis(part.data(), part.size(), pcm)) continue;
        ASSERT_LE(pcm.frames, full.frames) << "cut at " << cut;
        ASSERT_EQ(std::memcmp(pcm.samples.get(), full.samples.get(), pcm.frames * 2), 0) << "cut at " << cut;
    }
}

// ---------------------------------------------------------------------------
// Mixer

// Samples from memory, handed out at most `piece` frames at a time, so that
// the mixer's window is refilled from short reads as well as whole ones.
class PcmStream final : public platform::SampleStream {
public:
    PcmStream(std::vector<std::int16_t> samples, int channels, long rate, std::size_t piece)
        : SampleStream(channels, rate), samples_(std::move(samples)), piece_(piece)
    {
    }

    std::size_t Decode(std::int16_t* out, std::size_t frames) override
    {
        const std::size_t channels = static_cast<std::size_t>(Channels());
        const std::size_t n = std::min({frames, piece_, samples_.size() / channels - next_});
        std::copy_n(samples_.data() + next_ * channels, n * channels, out);
        next_ += n;
        return n;
    }

private:
    std::vector<std::int16_t> samples_;
    std::size_t piece_;
    std::size_t next_ = 0;
};

std::unique_ptr<SampleStream> Pcm(std::vector<std::int16_t> samples, int channels, long rate,
                                  std::size_t piece = SIZE_MAX)
{
    return std::make_unique<PcmStream>(std::move(samples), channels, rate, piece);
}

// Plays the samples under n from a stream of their own.
bool PlayPcm(SoundMixer& mixer, int n, std::vector<std::int16_t> samples, int channels, long rate,
             std::size_t piece = SIZE_MAX)
{
    std::unique_ptr<SampleStream> stream = Pcm(std::move(samples), channels, rate, piece);
    return mixer.Play(n, stream);
}

std::vector<std::int16_t> Mix(SoundMixer& mixer, std::size_t frames)
{
    std::vector<std::int16_t> out(frames * 2, 12345);
    mixer.Mix(out.data(), frames);
    return out;
}

std::vector<std::int16_t> Ramp(int count, int step)
{
    std::vector<std::int16_t> v;
    for (int i = 0; i < count; ++i) v.push_back(static_cast<std::int16_t>(i * step));
    return v;
}

TEST(SoundMixer, AppliesTheGainOfTheVolume)
{
    struct Case {
        int volume;
        std::int16_t level; // of a constant 10000 after the gain
    };
    const Case cases[] = {{100, 10000}, {99, 9897}, {75, 7499}, {50, 4995},   {25, 2497},
                          {10, 1000},   {1, 100},   {0, 0},     {150, 10000}, {-5, 0}};
    for (const Case& c : cases) {
        SoundMixer mixer(44100);
        mixer.Load(1);
        mixer.SetVolume(-1, c.volume);
        ASSERT_TRUE(PlayPcm(mixer, 1, std::vector<std::int16_t>(1000, 10000), 1, 44100));
        std::vector<std::int16_t> out = Mix(mixer, 1000);
        EXPECT_EQ(out.front(), c.level) << "volume " << c.volume;
        EXPECT_EQ(out.back(), c.level) << "volume " << c.volume;
    }
}

TEST(SoundMixer, PlaysOnceToTheEndThenStopsAndIsSilent)
{
    SoundMixer mixer(44100);
    mixer.Load(3);
    EXPECT_EQ(mixer.Status(3), platform::kSoundStopped);
    EXPECT_EQ(Mix(mixer, 10), std::vector<std::int16_t>(20, 0)) << "a loaded sound waits to be played";
    ASSERT_TRUE(PlayPcm(mixer, 3, Ramp(1000, 7), 1, 44100));
    EXPECT_EQ(mixer.Status(3), platform::kSoundPlaying);
    std::vector<std::int16_t> first = Mix(mixer, 999);
    EXPECT_EQ(mixer.Status(3), platform::kSoundPlaying) << "one sample still to play";
    std::vector<std::int16_t> last = Mix(mixer, 1);
    EXPECT_EQ(mixer.Status(3), platform::kSoundStopped);
    // Mono goes unchanged to both sides.
    for (int i = 0; i < 999; ++i) {
        ASSERT_EQ(first[2 * i], i * 7);
        ASSERT_EQ(first[2 * i + 1], i * 7);
    }
    EXPECT_EQ(last, (std::vector<std::int16_t>{999 * 7, 999 * 7}));
    EXPECT_EQ(Mix(mixer, 600), std::vector<std::int16_t>(1200, 0));
    EXPECT_EQ(mixer.Status(3), platform::kSoundStopped);
}

TEST(SoundMixer, EndsInTheMiddleOfABlockAndLeavesTheRestSilent)
{
    SoundMixer mixer(44100);
    mixer.Load(1);
    PlayPcm(mixer, 1, std::vector<std::int16_t>(700, 100), 1, 44100);
    std::vector<std::int16_t> out = Mix(mixer, 1024);
    EXPECT_EQ(mixer.Status(1), platform::kSoundStopped);
    EXPECT_EQ(out[2 * 699], 100);
    EXPECT_EQ(out[2 * 700], 0);
    EXPECT_EQ(out[2 * 1023 + 1], 0);
}

TEST(SoundMixer, SilentSoundStillPlaysForItsWholeLength)
{
    SoundMixer mixer(44100);
    mixer.Load(1);
    mixer.SetVolume(1, 0);
    PlayPcm(mixer, 1, std::vector<std::int16_t>(1000, 20000), 1, 44100);
    EXPECT_EQ(Mix(mixer, 999), std::vector<std::int16_t>(1998, 0));
    EXPECT_EQ(mixer.Status(1), platform::kSoundPlaying);
    Mix(mixer, 1);
    EXPECT_EQ(mixer.Status(1), platform::kSoundStopped);
}

// Each play takes a fresh stream of the sound from its first sample; the
// stream of the play before comes back to the caller to be freed, as does
// the stream of a sound once it has ended.
TEST(SoundMixer, PlayingAgainStartsTheNewStreamAndGivesTheOldOneBack)
{
    SoundMixer mixer(44100);
    mixer.Load(1);
    std::unique_ptr<SampleStream> first = Pcm(Ramp(1000, 3), 1, 44100);
    const SampleStream* firstPlaying = first.get();
    ASSERT_TRUE(mixer.Play(1, first));
    EXPECT_EQ(first, nullptr) << "nothing played before";
    Mix(mixer, 500);
    EXPECT_EQ(mixer.TakeStopped(1), nullptr) << "still playing";
    std::unique_ptr<SampleStream> second = Pcm(Ramp(1000, 3), 1, 44100);
    ASSERT_TRUE(mixer.Play(1, second)); // while playing
    EXPECT_EQ(second.get(), firstPlaying);
    EXPECT_EQ(Mix(mixer, 2), (std::vector<std::int16_t>{0, 0, 3, 3}));
    Mix(mixer, 998);
    ASSERT_EQ(mixer.Status(1), platform::kSoundStopped);
    EXPECT_NE(mixer.TakeStopped(1), nullptr);
    EXPECT_EQ(mixer.TakeStopped(1), nullptr);
    EXPECT_EQ(mixer.Status(1), platform::kSoundStopped);
    ASSERT_TRUE(PlayPcm(mixer, 1, Ramp(1000, 3), 1, 44100)); // after its end
    EXPECT_EQ(Mix(mixer, 2), (std::vector<std::int16_t>{0, 0, 3, 3}));
    // Without a stream the sound stops, and its stream comes back.
    std::unique_ptr<SampleStream> none;
    EXPECT_FALSE(mixer.Play(1, none));
    EXPECT_NE(none, nullptr);
    EXPECT_EQ(mixer.Status(1), platform::kSoundStopped);
    EXPECT_EQ(Mix(mixer, 2), std::vector<std::int16_t>(4, 0));
}

TEST(SoundMixer, GainStaysAcrossPlaysAndAppliesToTheNamedSoundsOnly)
{
    SoundMixer mixer(44100);
    mixer.Load(1);
    mixer.Load(2);
    mixer.SetVolume(-1, 50);
    mixer.SetVolume(2, 10);
    mixer.Load(3); // loaded later: full level
    for (int round = 0; round < 2; ++round) {
        for (auto [n, level] : {std::pair{1, 4995}, std::pair{2, 1000}, std::pair{3, 10000}}) {
            PlayPcm(mixer, n, std::vector<std::int16_t>(10, 10000), 1, 44100);
            EXPECT_EQ(Mix(mixer, 1)[0], level) << "sound " << n << " round " << round;
            mixer.StopAll();
        }
    }
}

TEST(SoundMixer, StereoSidesStayApartAndSoundsAddUpToTheLimits)
{
    SoundMixer mixer(44100);
    mixer.Load(1);
    mixer.Load(2);
    PlayPcm(mixer, 1, {1000, -2000, 30000, -30000}, 2, 44100);
    PlayPcm(mixer, 2, {500, 30000}, 1, 44100);
    EXPECT_EQ(Mix(mixer, 3), (std::vector<std::int16_t>{1500, -1500, 32767, 0, 0, 0}));
}

TEST(SoundMixer, PlaysEachSoundAtItsOwnRate)
{
    SoundMixer mixer(44100);
    mixer.Load(1);
    PlayPcm(mixer, 1, {0, 100, 200, 300}, 1, 22050);
    std::vector<std::int16_t> out = Mix(mixer, 10);
    // Twice as many output frames, the middle ones interpolated; the last
    // sample is held for its own duration.
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    EXPECT_EQ(left, (std::vector<std::int16_t>{0, 50, 100, 150, 200, 250, 300, 300, 0, 0}));
    EXPECT_EQ(mixer.Status(1), platform::kSoundStopped);
}

// Sounds longer than the window that a stream keeps decoded ahead, read in
// whole or short pieces and mixed in blocks of any size, play every sample
// and stop in the very block that mixes their last one.
TEST(SoundMixer, StreamedSoundsPlayWholeAndStopRightAfterTheirLastSample)
{
    struct Case {
        std::size_t frames;
        long rate;
        std::size_t piece; // frames the stream gives at most per read
        std::size_t block; // frames mixed at a time
    };
    const Case cases[] = {
        {1, 44100, SIZE_MAX, 1024},     {1023, 44100, SIZE_MAX, 1024}, {1024, 44100, SIZE_MAX, 1024},
        {1025, 44100, SIZE_MAX, 1024},  {4096, 44100, SIZE_MAX, 1024}, {4097, 44100, 1000, 1024},
        {20000, 44100, 1, 1000},        {20000, 44100, 4095, 333},     {4096, 22050, SIZE_MAX, 4096},
        {10000, 22050, SIZE_MAX, 1024}, {10000, 22050, 7, 500},
    };
    auto sample = [](std::size_t i) { return static_cast<std::int16_t>(static_cast<int>(i * 37 % 20001) - 10000); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.rate << " Hz, pieces of " << c.piece
                                        << ", blocks of " << c.block);
        std::vector<std::int16_t> samples;
        for (std::size_t i = 0; i < c.frames; ++i) samples.push_back(sample(i));
        SoundMixer mixer(44100);
        mixer.Load(1);
        ASSERT_TRUE(PlayPcm(mixer, 1, samples, 1, c.rate, c.piece));
        // What the output should carry: each sample once at 44,100 Hz; at
        // 22,050 Hz each sample and then the midpoint to the next (the last held).
        const std::size_t length = c.frames * static_cast<std::size_t>(44100 / c.rate);
        auto expected = [&](std::size_t j) -> std::int16_t {
            if (j >= length) return 0;
            if (c.rate == 44100) return samples[j];
            const std::size_t k = j / 2;
            if (j % 2 == 0 || k + 1 == c.frames) return samples[k];
            const float a = samples[k];
            return static_cast<std::int16_t>(std::nearbyint(a + (static_cast<float>(samples[k + 1]) - a) * 0.5f));
        };
        for (std::size_t mixed = 0; mixed < length + c.block; mixed += c.block) {
            std::vector<std::int16_t> out = Mix(mixer, c.block);
            for (std::size_t i = 0; i < c.block; ++i) {
                ASSERT_EQ(out[2 * i], expected(mixed + i)) << "frame " << mixed + i;
                ASSERT_EQ(out[2 * i + 1], out[2 * i]) << "frame " << mixed + i;
            }
            ASSERT_EQ(mixer.Status(1), mixed + c.block >= length ? platform::kSoundStopped : platform::kSoundPlaying)
                << "after " << mixed + c.block << " frames";
        }
    }
}

// A stream opened from Ogg Vorbis plays, through the mixer at its own rate,
// exactly what decoding it whole gives, and stops right after its last
// sample; a stream damaged part-way (a gap, a cut, garbage to the end) plays
// what could be decoded and ends.
TEST(SoundMixer, PlaysAnOggStreamAsItsWholeDecodeAndStopsAtItsEnd)
{
    std::vector<std::uint8_t> garbageToTheEnd = ReadBytes(kFixtures + "sweep-mono-44100.ogg");
    std::uint32_t noise = 12345;
    for (std::size_t i = garbageToTheEnd.size() / 2; i < garbageToTheEnd.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        garbageToTheEnd[i] = static_cast<std::uint8_t>(noise >> 24);
    }
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (const char* file :
         {"sweep-mono-44100.ogg", "truncated.ogg", "corrupted.ogg", "bogus-length.ogg", "chained-mono-then-stereo.ogg"})
        cases.push_back({file, ReadBytes(kFixtures + file)});
    cases.push_back({"sweep with garbage from the middle on", garbageToTheEnd});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcmSound whole;
        ASSERT_TRUE(DecodeOggVorbis(c.bytes.data(), c.bytes.size(), whole));
        std::unique_ptr<SampleStream> stream = platform::OpenOggVorbis(c.bytes.data(), c.bytes.size());
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(stream->Rate(), 44100);
        ASSERT_EQ(stream->Channels(), 1);
        SoundMixer mixer(44100);
        mixer.Load(1);
        ASSERT_TRUE(mixer.Play(1, stream));
        constexpr std::size_t kBlock = 1024;
        for (std::size_t mixed = 0; mixed < whole.frames + kBlock; mixed += kBlock) {
            std::vector<std::int16_t> out = Mix(mixer, kBlock);
            for (std::size_t i = 0; i < kBlock; ++i)
                ASSERT_EQ(out[2 * i], mixed + i < whole.frames ? whole.samples[mixed + i] : 0) << "frame " << mixed + i;
            ASSERT_EQ(mixer.Status(1),
                      mixed + kBlock >= whole.frames ? platform::kSoundStopped : platform::kSoundPlaying)
                << "after " << mixed + kBlock << " frames";
        }
    }
    PcmSound cut;
    ASSERT_TRUE(DecodeOggVorbis(garbageToTheEnd.data(), garbageToTheEnd.size(), cut));
    EXPECT_LT(cut.frames, 88200u) << "the garbage gave no sound";
}

TEST(SoundMixer, MissingSoundsAnswerMissingAndDoNothing)
{
    SoundMixer mixer(44100);
    EXPECT_EQ(mixer.Status(1), platform::kSoundMissing);
    std::unique_ptr<SampleStream> stream = Pcm({1, 2, 3}, 1, 44100);
    EXPECT_FALSE(mixer.Play(1, stream));
    EXPECT_NE(stream, nullptr) << "a stream not taken comes back";
    mixer.SetVolume(1, 50);
    mixer.Load(1);
    ASSERT_TRUE(mixer.Play(1, stream));
    EXPECT_NE(mixer.Unload(1), nullptr);
    EXPECT_EQ(mixer.Status(1), platform::kSoundMissing);
    EXPECT_EQ(Mix(mixer, 3), std::vector<std::int16_t>(6, 0));
}

TEST(SoundMixer, LoadingOverASoundStopsItAndGivesItsStreamBack)
{
    SoundMixer mixer(44100);
    mixer.Load(1);
    mixer.SetVolume(1, 0);
    PlayPcm(mixer, 1, {5, 5, 5}, 1, 44100);
    EXPECT_NE(mixer.Load(1), nullptr);
    EXPECT_EQ(mixer.Status(1), platform::kSoundStopped);
    PlayPcm(mixer, 1, {7, 7}, 1, 44100);
    EXPECT_EQ(Mix(mixer, 1), (std::vector<std::int16_t>{7, 7})) << "a new load plays at full level";
}

// ---------------------------------------------------------------------------
// The facility over a device, with no device: the test pulls the mix as the
// device's thread would.

// Sounds for the facility under test: "PCM" then 16-bit mono samples at
// 44,100 Hz. Counts the streams alive, so that a decoder kept too long shows.
int liveStreams = 0;

class CountedStream final : public SampleStream {
public:
    CountedStream(const std::uint8_t* samples, std::size_t frames)
        : SampleStream(1, 44100), samples_(samples), frames_(frames)
    {
        ++liveStreams;
    }
    ~CountedStream() override { --liveStreams; }

    std::size_t Decode(std::int16_t* out, std::size_t frames) override
    {
        const std::size_t n = std::min(frames, frames_ - next_);
        std::memcpy(out, samples_ + 2 * next_, n * 2);
        next_ += n;
        return n;
    }

private:
    const std::uint8_t* samples_;
    std::size_t frames_;
    std::size_t next_ = 0;
};

std::unique_ptr<SampleStream> OpenCounted(const std::uint8_t* data, std::size_t length)
{
    if (length < 5 || std::memcmp(data, "PCM", 3) != 0) return nullptr;
    return std::make_unique<CountedStream>(data + 3, (length - 3) / 2);
}

// A counted sound of frames samples: 10000, 10001, 10002...
std::vector<std::uint8_t> CountedSound(std::size_t frames)
{
    std::vector<std::uint8_t> bytes = {'P', 'C', 'M'};
    for (std::size_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<std::uint16_t>(10000 + i);
        bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
    return bytes;
}

// An output the test pulls by hand. Checks that the facility changes the
// mixer only while it holds the lock, and never locks a closed device.
class PulledDevice final : public platform::SoundDevice {
public:
    bool present = true;
    int opens = 0;
    platform::SoundMixer* mixer = nullptr;

    bool Open(platform::SoundMixer& m) override
    {
        ++opens;
        EXPECT_EQ(mixer, nullptr) << "opened twice";
        if (present) mixer = &m;
        return present;
    }
    void Close() override
    {
        EXPECT_NE(mixer, nullptr) << "closed while not open";
        EXPECT_FALSE(locked_);
        mixer = nullptr;
    }
    void Lock() override
    {
        EXPECT_NE(mixer, nullptr) << "locked while not open";
        EXPECT_FALSE(locked_);
        locked_ = true;
    }
    void Unlock() override
    {
        EXPECT_TRUE(locked_);
        locked_ = false;
    }

    // The left samples of frames pulled from the mix; none when not open.
    std::vector<std::int16_t> Pull(std::size_t frames)
    {
        if (mixer == nullptr) return {};
        std::vector<std::int16_t> out(2 * frames);
        Lock();
        mixer->Mix(out.data(), frames);
        Unlock();
        std::vector<std::int16_t> left;
        for (std::size_t i = 0; i < frames; ++i) left.push_back(out[2 * i]);
        return left;
    }

private:
    bool locked_ = false;
};

// One step of a scenario: a call and what it answers (-1: no answer), the
// status of sound 1 after it, and the streams alive after it. A pull also
// gives the level the device hears at its first frame.
struct FacilityStep {
    const char*
        call; // "Init", "Ogg", "Load good", "Load bad", "Play", "Pull N", "Status", "Volume N", "Close", "Release"
    int answer;
    int status1;
    int streams;
};

struct FacilityScenario {
    const char* name;
    bool present; // a device to open
    std::vector<FacilityStep> steps;
};

constexpr int kNone = -1;

TEST(MixingSound, FollowsItsScenarios)
{
    using platform::kSoundMissing;
    using platform::kSoundPlaying;
    using platform::kSoundStopped;
    const FacilityScenario scenarios[] = {
        {"without a device nothing loads or plays",
         false,
         {{"Init", 0, kSoundMissing, 0},
          {"Ogg", kNone, kSoundMissing, 0},
          {"Load good", 0, kSoundMissing, 0},
          {"Play", 0, kSoundMissing, 0},
          {"Pull 10", kNone, kSoundMissing, 0},
          {"Init", 0, kSoundMissing, 0}}},
        {"a sound loads once Ogg Vorbis is accepted, plays once from its first sample and gives its decoder back",
         true,
         {{"Init", 1, kSoundMissing, 0},
          {"Init", 1, kSoundMissing, 0},
          {"Load good", 0, kSoundMissing, 0},
          {"Ogg", kNone, kSoundMissing, 0},
          {"Load good", 1, kSoundStopped, 0},
          {"Pull 10", 0, kSoundStopped, 0},
          {"Play", 1, kSoundPlaying, 1},
          {"Pull 999", 10000, kSoundPlaying, 1},
          {"Pull 1", 10999, kSoundStopped, 0},
          {"Pull 10", 0, kSoundStopped, 0},
          {"Status", kSoundStopped, kSoundStopped, 0},
          {"Volume 50", kNone, kSoundStopped, 0},
          {"Play", 1, kSoundPlaying, 1},
          {"Pull 1", 4995, kSoundPlaying, 1}}},
        {"playing again starts over and frees the playing before at once",
         true,
         {{"Init", 1, kSoundMissing, 0},
          {"Ogg", kNone, kSoundMissing, 0},
          {"Load good", 1, kSoundStopped, 0},
          {"Play", 1, kSoundPlaying, 1},
          {"Pull 500", 10000, kSoundPlaying, 1},
          {"Play", 1, kSoundPlaying, 1},
          {"Pull 999", 10000, kSoundPlaying, 1},
          {"Pull 1", 10999, kSoundStopped, 0}}},
        {"a failed load leaves the number without a sound, even a playing one",
         true,
         {{"Init", 1, kSoundMissing, 0},
          {"Ogg", kNone, kSoundMissing, 0},
          {"Load good", 1, kSoundStopped, 0},
          {"Play", 1, kSoundPlaying, 1},
          {"Load bad", 0, kSoundMissing, 0},
          {"Pull 10", 0, kSoundMissing, 0},
          {"Play", 0, kSoundMissing, 0}}},
        {"closing the output stops the music and frees its decoder; the sounds stay for when it opens again",
         true,
         {{"Init", 1, kSoundMissing, 0},
          {"Ogg", kNone, kSoundMissing, 0},
          {"Load good", 1, kSoundStopped, 0},
          {"Play", 1, kSoundPlaying, 1},
          {"Pull 10", 10000, kSoundPlaying, 1},
          {"Close", kNone, kSoundStopped, 0},
          {"Pull 10", kNone, kSoundStopped, 0},
          {"Play", 0, kSoundStopped, 0},
          {"Close", kNone, kSoundStopped, 0},
          {"Init", 1, kSoundStopped, 0},
          {"Play", 1, kSoundPlaying, 1},
          {"Pull 1", 10000, kSoundPlaying, 1}}},
        {"the release stops the music, closes the output and forgets every sound",
         true,
         {{"Init", 1, kSoundMissing, 0},
          {"Ogg", kNone, kSoundMissing, 0},
          {"Load good", 1, kSoundStopped, 0},
          {"Play", 1, kSoundPlaying, 1},
          {"Release", kNone, kSoundMissing, 0},
          {"Pull 10", kNone, kSoundMissing, 0},
          {"Play", 0, kSoundMissing, 0},
          {"Init", 1, kSoundMissing, 0},
          {"Load good", 0, kSoundMissing, 0},
          {"Ogg", kNone, kSoundMissing, 0},
          {"Load good", 1, kSoundStopped, 0}}},
    };
    const std::vector<std::uint8_t> good = CountedSound(1000);
    const std::vector<std::uint8_t> bad = {'O', 'g', 'g', 'S', 0};
    for (const FacilityScenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        PulledDevice device;
        device.present = s.present;
        {
            platform::MixingSound sound(device, &OpenCounted);
            for (std::size_t i = 0; i < s.steps.size(); ++i) {
                const FacilityStep& step = s.steps[i];
                SCOPED_TRACE(testing::Message() << "step " << i << ": " << step.call);
                const std::string call = step.call;
                int answer = kNone;
                if (call == "Init")
                    answer = sound.InitSound();
                else if (call == "Ogg")
                    sound.UseOggDecoder();
                else if (call == "Load good")
                    answer = sound.LoadSound(1, good.data(), good.size());
                else if (call == "Load bad")
                    answer = sound.LoadSound(1, bad.data(), bad.size());
                else if (call == "Play")
                    answer = sound.PlaySound(1);
                else if (call == "Status")
                    answer = sound.SoundStatus(1);
                else if (call == "Close")
                    sound.CloseSound();
                else if (call == "Release")
                    sound.Release();
                else if (call.rfind("Volume ", 0) == 0)
                    sound.SoundVolume(-1, std::stoi(call.substr(7)));
                else if (call.rfind("Pull ", 0) == 0) {
                    std::vector<std::int16_t> heard = device.Pull(std::stoul(call.substr(5)));
                    answer = heard.empty() ? kNone : heard.front();
                } else
                    FAIL() << "no such call";
                EXPECT_EQ(answer, step.answer);
                EXPECT_EQ(sound.SoundStatus(1), step.status1);
                EXPECT_EQ(liveStreams, step.streams);
            }
        }
        EXPECT_EQ(liveStreams, 0) << "the facility's end frees every stream";
        EXPECT_EQ(device.mixer, nullptr) << "the facility's end closes the output";
    }
}

// ---------------------------------------------------------------------------
// The real facility, over SDL's audio drivers (no sound card needed).

// Bytes of heap in use, by every thread.
std::size_t HeapInUse()
{
#ifdef HV_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

long long KilobytesAbove(std::size_t now, std::size_t base)
{
    return (static_cast<long long>(now) - static_cast<long long>(base)) / 1024;
}

class SdlSoundBackend : public testing::Test {
protected:
    void TearDown() override
    {
        platform::ReleaseSounds();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        if (!rawFile_.empty()) std::remove(rawFile_.c_str());
    }

    // Through SDL's disk driver the device's output lands, in real time, in a
    // raw file: 44,100 Hz, signed 16-bit little-endian stereo.
    void UseDiskOutput()
    {
        char pattern[] = "/tmp/hvsound.XXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        rawFile_ = pattern;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", rawFile_.c_str(), 1);
    }

    // The sweep loaded as sound 1, the output going to the disk file; bytes
    // holds its Ogg stream, which the sound reads as it plays.
    void LoadSweep(platform::Sound& sound, std::vector<std::uint8_t>& bytes)
    {
        UseDiskOutput();
        bytes = ReadBytes(kFixtures + "sweep-mono-44100.ogg");
        ASSERT_EQ(sound.InitSound(), 1);
        sound.UseOggDecoder();
        ASSERT_EQ(sound.LoadSound(1, bytes.data(), bytes.size()), 1);
    }

    // The left and right samples of the output so far.
    std::vector<std::int16_t> Output() const
    {
        std::vector<std::uint8_t> raw = ReadBytes(rawFile_);
        std::vector<std::int16_t> out(raw.size() / 2);
        std::memcpy(out.data(), raw.data(), out.size() * 2);
        return out;
    }

    std::string rawFile_;
};

// Polls n's status until it no longer plays (at most 20 s); gives the last status.
int WaitWhilePlaying(platform::Sound& sound, int n)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = sound.SoundStatus(n);
    while (status == platform::kSoundPlaying && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        status = sound.SoundStatus(n);
    }
    return status;
}

// Without an output nothing loads, so every sound reads as missing.
TEST_F(SdlSoundBackend, WithoutAnOutputNothingLoadsOrPlays)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    platform::Sound& sound = platform::SdlSoundBackend();
    std::vector<std::uint8_t> bytes = ReadBytes(kFixtures + "sweep-mono-44100.ogg");
    EXPECT_EQ(sound.InitSound(), 0);
    sound.UseOggDecoder();
    EXPECT_EQ(sound.LoadSound(1, bytes.data(), bytes.size()), 0);
    sound.SoundVolume(-1, 100);
    EXPECT_EQ(sound.PlaySound(1), 0);
    EXPECT_EQ(sound.SoundStatus(1), platform::kSoundMissing);
}

TEST_F(SdlSoundBackend, PlaysALoadedStreamOnceThroughTheDevice)
{
    UseDiskOutput();
    platform::Sound& sound = platform::SdlSoundBackend();
    std::vector<std::uint8_t> bytes = ReadBytes(kFixtures + "sweep-mono-44100.ogg");
    ASSERT_EQ(sound.InitSound(), 1);
    EXPECT_EQ(sound.InitSound(), 1);
    EXPECT_EQ(sound.LoadSound(1, bytes.data(), bytes.size()), 0) << "Ogg Vorbis is not accepted yet";
    sound.UseOggDecoder();
    sound.UseOggDecoder();
    ASSERT_EQ(sound.LoadSound(1, bytes.data(), bytes.size()), 1);
    for (const char* damaged : {"not-ogg.ogg", "headers-only.ogg"}) {
        std::vector<std::uint8_t> junk = ReadBytes(kFixtures + damaged);
        EXPECT_EQ(sound.LoadSound(2, junk.data(), junk.size()), 0) << damaged;
        EXPECT_EQ(sound.SoundStatus(2), platform::kSoundMissing) << damaged;
    }
    EXPECT_EQ(sound.SoundStatus(1), platform::kSoundStopped);
    sound.SoundVolume(-1, 100);
    ASSERT_EQ(sound.PlaySound(1), 1);
    EXPECT_EQ(sound.SoundStatus(1), platform::kSoundPlaying);
    EXPECT_EQ(WaitWhilePlaying(sound, 1), platform::kSoundStopped);
    platform::ReleaseSounds();
    EXPECT_EQ(sound.SoundStatus(1), platform::kSoundMissing) << "the release frees every sound";

    // The whole sweep, sample for sample on both sides, after the silence before the play.
    PcmSound expected;
    ASSERT_TRUE(DecodeOggVorbis(bytes.data(), bytes.size(), expected));
    std::vector<std::int16_t> out = Output();
    std::size_t start = 0;
    while (start + 1 < out.size() && out[start] == 0 && out[start + 1] == 0) start += 2;
    // The sweep may itself begin with zeros.
    std::size_t leadingZeros = 0;
    while (leadingZeros < expected.frames && expected.samples[leadingZeros] == 0) ++leadingZeros;
    ASSERT_GE(start / 2, leadingZeros);
    start -= 2 * leadingZeros;
    ASSERT_GE(out.size(), start + 2 * expected.frames);
    for (std::size_t i = 0; i < expected.frames; ++i) {
        ASSERT_EQ(out[start + 2 * i], expected.samples[i]) << "frame " << i;
        ASSERT_EQ(out[start + 2 * i + 1], expected.samples[i]) << "frame " << i;
    }
    for (std::size_t i = start + 2 * expected.frames; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "after the end";
}

// Played again while it plays, and again after its end, a sound starts over
// from its first sample each time: a cut-off beginning, then the whole sound
// twice.
TEST_F(SdlSoundBackend, PlayingAgainStartsFromTheFirstSample)
{
    platform::Sound& sound = platform::SdlSoundBackend();
    std::vector<std::uint8_t> bytes;
    ASSERT_NO_FATAL_FAILURE(LoadSweep(sound, bytes));
    ASSERT_EQ(sound.PlaySound(1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(sound.PlaySound(1), 1);
    ASSERT_EQ(WaitWhilePlaying(sound, 1), platform::kSoundStopped);
    ASSERT_EQ(sound.PlaySound(1), 1);
    ASSERT_EQ(WaitWhilePlaying(sound, 1), platform::kSoundStopped);
    platform::ReleaseSounds();

    PcmSound sweep;
    ASSERT_TRUE(DecodeOggVorbis(bytes.data(), bytes.size(), sweep));
    const std::int16_t* expected = sweep.samples.get();
    std::vector<std::int16_t> out = Output();
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        ASSERT_EQ(out[i], out[i + 1]) << "frame " << i / 2;
        left.push_back(out[i]);
    }
    // Where the sweep starts: its first 64 sounding samples, less its silent lead-in.
    std::size_t lead = 0;
    while (lead < sweep.frames && expected[lead] == 0) ++lead;
    ASSERT_LT(lead + 64, sweep.frames);
    std::vector<std::size_t> starts;
    for (std::size_t p = 0; p + lead + 64 <= left.size(); ++p) {
        if (std::equal(expected + lead, expected + lead + 64, left.begin() + static_cast<std::ptrdiff_t>(p + lead))) {
            starts.push_back(p);
            p += 64;
        }
    }
    ASSERT_EQ(starts.size(), 3u);
    // The first play, cut off where the second begins.
    const std::size_t cut = starts[1] - starts[0];
    ASSERT_LT(cut, sweep.frames);
    ASSERT_TRUE(std::equal(expected, expected + cut, left.begin() + static_cast<std::ptrdiff_t>(starts[0])));
    for (std::size_t s : {starts[1], starts[2]}) {
        ASSERT_LE(s + sweep.frames, left.size());
        ASSERT_TRUE(std::equal(expected, expected + sweep.frames, left.begin() + static_cast<std::ptrdiff_t>(s)));
    }
    EXPECT_TRUE(std::all_of(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(starts[0]),
                            [](std::int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(left.begin() + static_cast<std::ptrdiff_t>(starts[1] + sweep.frames),
                            left.begin() + static_cast<std::ptrdiff_t>(starts[2]),
                            [](std::int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(left.begin() + static_cast<std::ptrdiff_t>(starts[2] + sweep.frames), left.end(),
                            [](std::int16_t v) { return v == 0; }));
}

// Closed, the device writes nothing more; opened again, it plays the next
// sound whole (SDL's disk driver starts its file afresh at each opening).
TEST_F(SdlSoundBackend, ClosingTheOutputStopsTheDeviceUntilItOpensAgain)
{
    platform::Sound& sound = platform::SdlSoundBackend();
    std::vector<std::uint8_t> bytes;
    ASSERT_NO_FATAL_FAILURE(LoadSweep(sound, bytes));
    ASSERT_EQ(sound.PlaySound(1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sound.CloseSound();
    EXPECT_EQ(sound.SoundStatus(1), platform::kSoundStopped);
    const std::size_t closed = Output().size();
    EXPECT_GT(closed, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Output().size(), closed) << "written while closed";
    EXPECT_EQ(sound.PlaySound(1), 0) << "played while closed";

    ASSERT_EQ(sound.InitSound(), 1);
    ASSERT_EQ(sound.PlaySound(1), 1);
    ASSERT_EQ(WaitWhilePlaying(sound, 1), platform::kSoundStopped);
    platform::ReleaseSounds();
    PcmSound sweep;
    ASSERT_TRUE(DecodeOggVorbis(bytes.data(), bytes.size(), sweep));
    std::vector<std::int16_t> out = Output();
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) left.push_back(out[i]);
    const std::int16_t* expected = sweep.samples.get();
    EXPECT_NE(std::search(left.begin(), left.end(), expected, expected + sweep.frames), left.end())
        << "the whole sweep after the opening";
}

// The ten tracks loaded hold neither samples nor decoders (decoded whole
// they took over 70 MB); a playing sound holds one decoder, which goes back
// once it has ended, so that ten sounds played in turn, as the playlist plays
// them, do not leave ten decoders behind (some 150 KB each).
TEST_F(SdlSoundBackend, LoadedSoundsHoldNoSamplesAndEndedOnesGiveTheirDecoderBack)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1); // faster than real time
    platform::Sound& sound = platform::SdlSoundBackend();
    ASSERT_EQ(sound.InitSound(), 1);
    sound.UseOggDecoder();
    std::vector<std::uint8_t> sweep = ReadBytes(kFixtures + "sweep-mono-44100.ogg");

    const std::size_t empty = HeapInUse();
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        assets::Asset track = assets::MusicTrack(k);
        ASSERT_EQ(sound.LoadSound(k, track.start, track.length), 1) << "track " << k;
    }
    EXPECT_LT(KilobytesAbove(HeapInUse(), empty), 256) << "ten tracks loaded";

    for (int n = 11; n <= 20; ++n) ASSERT_EQ(sound.LoadSound(n, sweep.data(), sweep.size()), 1);
    const std::size_t loaded = HeapInUse();
    std::size_t playing = loaded;
    for (int n = 11; n <= 20; ++n) {
        ASSERT_EQ(sound.PlaySound(n), 1);
        int status = sound.SoundStatus(n);
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             status == platform::kSoundPlaying && std::chrono::steady_clock::now() < deadline;
             status = sound.SoundStatus(n)) {
            playing = std::max(playing, HeapInUse());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(status, platform::kSoundStopped) << "sound " << n;
    }
    EXPECT_LT(KilobytesAbove(playing, loaded), 1024) << "one decoder at a time";
    // What is left above the loaded level is the allocator's own keeping.
    EXPECT_LT(KilobytesAbove(HeapInUse(), loaded), 512) << "after ten sounds in turn";
}

} // namespace
