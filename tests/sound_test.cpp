// Tests of the sound facility: the volume law, Ogg Vorbis decoding from memory, the mixer and the SDL device.
#include "platform/sound.h"

#include "assets/catalogue.h"
#include "platform/backends.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::DecodeOggVorbis;
using platform::PcmSound;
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
        {0, -10000}, {1, -4000}, {10, -2000}, {25, -1205}, {50, -603}, {75, -250}, {99, -9}, {100, 0},
        // Outside 0..100 the volume is clamped.
        {-5, -10000}, {INT_MIN, -10000}, {150, 0}, {INT_MAX, 0},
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
    std::size_t frames;  // the length the stream was made with
    int channels;
    long rate;
};

void PrintTo(const GoodStream& s, std::ostream* os) { *os << s.file; }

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
    std::size_t minFrames, maxFrames;  // when it loads
};

void PrintTo(const DamagedStream& s, std::ostream* os) { *os << s.file; }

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
                             DamagedStream{"headers-only.ogg", false, 0, 0},
                             DamagedStream{"not-ogg.ogg", false, 0, 0}),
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

PcmSound MakePcm(std::vector<std::int16_t> samples, int channels, long rate)
{
    PcmSound pcm;
    pcm.frames = samples.size() / static_cast<std::size_t>(channels);
    pcm.channels = channels;
    pcm.rate = rate;
    pcm.samples.reset(static_cast<std::int16_t*>(std::malloc(samples.size() * 2)));
    std::memcpy(pcm.samples.get(), samples.data(), samples.size() * 2);
    return pcm;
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
        std::int16_t level;  // of a constant 10000 after the gain
    };
    const Case cases[] = {{100, 10000}, {99, 9897}, {75, 7499}, {50, 4995}, {25, 2497}, {10, 1000},
                          {1, 100},     {0, 0},     {150, 10000}, {-5, 0}};
    for (const Case& c : cases) {
        SoundMixer mixer(44100);
        mixer.Load(1, MakePcm(std::vector<std::int16_t>(1000, 10000), 1, 44100));
        mixer.SetVolume(-1, c.volume);
        ASSERT_TRUE(mixer.Play(1));
        std::vector<std::int16_t> out = Mix(mixer, 1000);
        EXPECT_EQ(out.front(), c.level) << "volume " << c.volume;
        EXPECT_EQ(out.back(), c.level) << "volume " << c.volume;
    }
}

TEST(SoundMixer, PlaysOnceToTheEndThenStopsAndIsSilent)
{
    SoundMixer mixer(44100);
    mixer.Load(3, MakePcm(Ramp(1000, 7), 1, 44100));
    EXPECT_EQ(mixer.Status(3), platform::kSoundStopped);
    EXPECT_EQ(Mix(mixer, 10), std::vector<std::int16_t>(20, 0)) << "a loaded sound waits to be played";
    ASSERT_TRUE(mixer.Play(3));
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
    mixer.Load(1, MakePcm(std::vector<std::int16_t>(700, 100), 1, 44100));
    mixer.Play(1);
    std::vector<std::int16_t> out = Mix(mixer, 1024);
    EXPECT_EQ(mixer.Status(1), platform::kSoundStopped);
    EXPECT_EQ(out[2 * 699], 100);
    EXPECT_EQ(out[2 * 700], 0);
    EXPECT_EQ(out[2 * 1023 + 1], 0);
}

TEST(SoundMixer, SilentSoundStillPlaysForItsWholeLength)
{
    SoundMixer mixer(44100);
    mixer.Load(1, MakePcm(std::vector<std::int16_t>(1000, 20000), 1, 44100));
    mixer.SetVolume(1, 0);
    mixer.Play(1);
    EXPECT_EQ(Mix(mixer, 999), std::vector<std::int16_t>(1998, 0));
    EXPECT_EQ(mixer.Status(1), platform::kSoundPlaying);
    Mix(mixer, 1);
    EXPECT_EQ(mixer.Status(1), platform::kSoundStopped);
}

TEST(SoundMixer, PlayingAgainRewindsToTheFirstSample)
{
    SoundMixer mixer(44100);
    mixer.Load(1, MakePcm(Ramp(1000, 3), 1, 44100));
    mixer.SetVolume(1, 100);
    mixer.Play(1);
    Mix(mixer, 500);
    ASSERT_TRUE(mixer.Play(1));  // while playing
    EXPECT_EQ(Mix(mixer, 2), (std::vector<std::int16_t>{0, 0, 3, 3}));
    Mix(mixer, 998);
    ASSERT_EQ(mixer.Status(1), platform::kSoundStopped);
    ASSERT_TRUE(mixer.Play(1));  // after its end
    EXPECT_EQ(Mix(mixer, 2), (std::vector<std::int16_t>{0, 0, 3, 3}));
}

TEST(SoundMixer, GainStaysAcrossPlaysAndAppliesToTheNamedSoundsOnly)
{
    SoundMixer mixer(44100);
    mixer.Load(1, MakePcm(std::vector<std::int16_t>(10, 10000), 1, 44100));
    mixer.Load(2, MakePcm(std::vector<std::int16_t>(10, 10000), 1, 44100));
    mixer.SetVolume(-1, 50);
    mixer.SetVolume(2, 10);
    mixer.Load(3, MakePcm(std::vector<std::int16_t>(10, 10000), 1, 44100));  // loaded later: full level
    for (int round = 0; round < 2; ++round) {
        for (auto [n, level] : {std::pair{1, 4995}, std::pair{2, 1000}, std::pair{3, 10000}}) {
            mixer.Play(n);
            EXPECT_EQ(Mix(mixer, 1)[0], level) << "sound " << n << " round " << round;
            mixer.StopAll();
        }
    }
}

TEST(SoundMixer, StereoSidesStayApartAndSoundsAddUpToTheLimits)
{
    SoundMixer mixer(44100);
    mixer.Load(1, MakePcm({1000, -2000, 30000, -30000}, 2, 44100));
    mixer.Load(2, MakePcm({500, 30000}, 1, 44100));
    mixer.Play(1);
    mixer.Play(2);
    EXPECT_EQ(Mix(mixer, 3), (std::vector<std::int16_t>{1500, -1500, 32767, 0, 0, 0}));
}

TEST(SoundMixer, PlaysEachSoundAtItsOwnRate)
{
    SoundMixer mixer(44100);
    mixer.Load(1, MakePcm({0, 100, 200, 300}, 1, 22050));
    mixer.Play(1);
    std::vector<std::int16_t> out = Mix(mixer, 10);
    // Twice as many output frames, the middle ones interpolated; the last
    // sample is held for its own duration.
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    EXPECT_EQ(left, (std::vector<std::int16_t>{0, 50, 100, 150, 200, 250, 300, 300, 0, 0}));
    EXPECT_EQ(mixer.Status(1), platform::kSoundStopped);
}

TEST(SoundMixer, MissingSoundsAnswerMissingAndDoNothing)
{
    SoundMixer mixer(44100);
    EXPECT_EQ(mixer.Status(1), platform::kSoundMissing);
    EXPECT_FALSE(mixer.Play(1));
    mixer.SetVolume(1, 50);
    mixer.Load(1, MakePcm({1, 2, 3}, 1, 44100));
    mixer.Play(1);
    PcmSound out = mixer.Unload(1);
    EXPECT_EQ(out.frames, 3u);
    EXPECT_EQ(mixer.Status(1), platform::kSoundMissing);
    EXPECT_EQ(Mix(mixer, 3), std::vector<std::int16_t>(6, 0));
}

TEST(SoundMixer, LoadingOverASoundStopsItAndGivesTheOldOneBack)
{
    SoundMixer mixer(44100);
    mixer.Load(1, MakePcm({5, 5, 5}, 1, 44100));
    mixer.SetVolume(1, 0);
    mixer.Play(1);
    PcmSound old = mixer.Load(1, MakePcm({7, 7}, 1, 44100));
    EXPECT_EQ(old.frames, 3u);
    EXPECT_EQ(mixer.Status(1), platform::kSoundStopped);
    mixer.Play(1);
    EXPECT_EQ(Mix(mixer, 1), (std::vector<std::int16_t>{7, 7})) << "a new load plays at full level";
}

// ---------------------------------------------------------------------------
// The real facility, over SDL's audio drivers (no sound card needed).

class SdlSoundBackend : public testing::Test {
protected:
    void TearDown() override
    {
        platform::ReleaseSounds();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        if (!rawFile_.empty()) std::remove(rawFile_.c_str());
    }
    std::string rawFile_;
};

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

// Through SDL's disk driver the device's output lands in a raw file:
// 44,100 Hz, signed 16-bit little-endian stereo.
TEST_F(SdlSoundBackend, PlaysALoadedStreamOnceThroughTheDevice)
{
    char pattern[] = "/tmp/hvsound.XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    rawFile_ = pattern;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", rawFile_.c_str(), 1);

    platform::Sound& sound = platform::SdlSoundBackend();
    std::vector<std::uint8_t> bytes = ReadBytes(kFixtures + "sweep-mono-44100.ogg");
    ASSERT_EQ(sound.InitSound(), 1);
    EXPECT_EQ(sound.InitSound(), 1);
    EXPECT_EQ(sound.LoadSound(1, bytes.data(), bytes.size()), 0) << "Ogg Vorbis is not accepted yet";
    sound.UseOggDecoder();
    sound.UseOggDecoder();
    ASSERT_EQ(sound.LoadSound(1, bytes.data(), bytes.size()), 1);
    std::vector<std::uint8_t> junk = ReadBytes(kFixtures + "not-ogg.ogg");
    EXPECT_EQ(sound.LoadSound(2, junk.data(), junk.size()), 0);
    EXPECT_EQ(sound.SoundStatus(2), platform::kSoundMissing);
    EXPECT_EQ(sound.SoundStatus(1), platform::kSoundStopped);
    sound.SoundVolume(-1, 100);
    ASSERT_EQ(sound.PlaySound(1), 1);
    EXPECT_EQ(sound.SoundStatus(1), platform::kSoundPlaying);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sound.SoundStatus(1) == platform::kSoundPlaying && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sound.SoundStatus(1), platform::kSoundStopped);
    platform::ReleaseSounds();
    EXPECT_EQ(sound.SoundStatus(1), platform::kSoundMissing) << "the release frees every sound";

    // The whole sweep, sample for sample on both sides, after the silence before the play.
    PcmSound expected;
    ASSERT_TRUE(DecodeOggVorbis(bytes.data(), bytes.size(), expected));
    std::vector<std::uint8_t> raw = ReadBytes(rawFile_);
    std::vector<std::int16_t> out(raw.size() / 2);
    std::memcpy(out.data(), raw.data(), out.size() * 2);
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

} // namespace
