// The scene's music from the real program under a virtual display (HV_NEEDS_DISPLAY), heard through SDL's disk audio driver.
#include "helpers/display_test.h"

#include "assets/catalogue.h"
#include "platform/ogg_vorbis.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The device writes what it plays, in real time, as 44,100 Hz signed 16-bit
// little-endian stereo.
constexpr std::size_t kRate = 44100;

// Left and right samples of the output; only the left is read further, the
// right is checked to be the same (the tracks are mono).
struct Output {
    std::vector<std::int16_t> left;
    bool sidesEqual = true;
};

Output ReadOutput(const std::string& path)
{
    std::string raw = ReadFile(path);
    Output out;
    std::size_t frames = raw.size() / 4;
    out.left.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        std::int16_t pair[2];
        std::memcpy(pair, raw.data() + 4 * i, 4);
        out.left[i] = pair[0];
        if (pair[0] != pair[1]) out.sidesEqual = false;
    }
    return out;
}

// The first frame at or after from whose sample reaches the threshold; size() when none.
std::size_t FirstAbove(const std::vector<std::int16_t>& s, int threshold, std::size_t from = 0)
{
    for (std::size_t i = from; i < s.size(); ++i)
        if (std::abs(s[i]) >= threshold) return i;
    return s.size();
}

double Rms(const std::int16_t* s, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(count));
}

const platform::PcmSound& Track1()
{
    static platform::PcmSound pcm = [] {
        platform::PcmSound decoded;
        assets::Asset track = assets::MusicTrack(1);
        platform::DecodeOggVorbis(track.start, track.length, decoded);
        return decoded;
    }();
    return pcm;
}

// The program's scene on a display of its own, with the music settings
// given and its sound going to a raw file.
class MusicOnDisplay : public ::testing::Test {
protected:
    MusicOnDisplay(const char* a, const char* v) : display_(1280, 720)
    {
        const std::string folder = config_.path() + "/Hollyvane Christmas 2019";
        ::mkdir(folder.c_str(), 0755);
        WriteFile(folder + "/Settings.pref", SettingsBytes(std::string("[Music]\nA = ") + a + "\nV = " + v));
        raw_ = config_.path() + "/output.raw";
    }

    void SetUp() override
    {
        ASSERT_TRUE(display_.ok());
        ASSERT_GT(Track1().frames, 10 * kRate);
        program_ = std::make_unique<Program>(std::vector<std::string>{"/s"},
                                             std::map<std::string, std::string>{{"DISPLAY", display_.name()},
                                                                                {"XDG_CONFIG_HOME", config_.path()},
                                                                                {"SDL_AUDIODRIVER", "disk"},
                                                                                {"SDL_DISKAUDIOFILE", raw_}});
    }

    void TearDown() override
    {
        if (program_ && program_->running()) {
            display_.Run("xdotool key space");
            int code = 0;
            if (!program_->Wait(10s, code)) program_.reset(); // killed
        }
    }

    // Waits until ready(output) holds or the time is up; the program must keep running.
    template <typename Ready>
    Output WaitForOutput(Ready ready, std::chrono::seconds timeout = 60s)
    {
        auto end = std::chrono::steady_clock::now() + timeout;
        Output out;
        while (std::chrono::steady_clock::now() < end) {
            EXPECT_TRUE(program_->running()) << "the scene ended by itself";
            if (!program_->running()) break;
            out = ReadOutput(raw_);
            if (ready(out)) break;
            std::this_thread::sleep_for(250ms);
        }
        return out;
    }

    VirtualDisplay display_;
    TempDir config_;
    std::string raw_;
    std::unique_ptr<Program> program_;
};

// Where track 1 begins in the output: its first sample louder than the
// threshold, less the reference's own lead-in before that sample.
std::size_t TrackStart(const Output& out, int threshold, int referenceThreshold)
{
    std::size_t heard = FirstAbove(out.left, threshold);
    std::size_t lead = FirstAbove(
        std::vector<std::int16_t>(Track1().samples.get(), Track1().samples.get() + kRate * 10), referenceThreshold);
    return heard >= lead && heard < out.left.size() ? heard - lead : out.left.size();
}

// Track 1 as the scene plays it at a volume: heard from the time the scene
// runs, the same on both sides, at the volume's gain.
struct VolumeCase {
    const char* volume;
    int threshold;          // the first sample heard reaches this ...
    int referenceThreshold; // ... where the track's own reaches this
    std::size_t seconds;    // how much of the track is compared
    double gainDb;          // over one to five seconds into the track
    bool sampleForSample;   // unchanged: every sample as decoded
};

void PrintTo(const VolumeCase& c, std::ostream* os)
{
    *os << "V = " << c.volume;
}

class MusicAtVolume : public MusicOnDisplay, public ::testing::WithParamInterface<VolumeCase> {
protected:
    MusicAtVolume() : MusicOnDisplay("1", GetParam().volume) {}
};

TEST_P(MusicAtVolume, PlaysTrack1FromItsStartAtTheVolumesGain)
{
    const VolumeCase& c = GetParam();
    const std::size_t wanted = c.seconds * kRate;
    Output out = WaitForOutput([&](const Output& o) {
        std::size_t start = TrackStart(o, c.threshold, c.referenceThreshold);
        return start < o.left.size() && o.left.size() - start >= wanted;
    });
    std::size_t start = TrackStart(out, c.threshold, c.referenceThreshold);
    ASSERT_LT(start, out.left.size()) << "no music in " << out.left.size() << " frames";
    ASSERT_GE(out.left.size() - start, wanted);
    EXPECT_TRUE(out.sidesEqual);
    // Before the music: only the silence of the scene's set-up (the ten
    // tracks are decoded after the device opens and before the first frame).
    EXPECT_LT(start, 20 * kRate);
    double heard = Rms(out.left.data() + start + kRate, (c.seconds - 1) * kRate);
    double full = Rms(Track1().samples.get() + kRate, (c.seconds - 1) * kRate);
    ASSERT_GT(full, 100.0);
    EXPECT_NEAR(20.0 * std::log10(heard / full), c.gainDb, 0.05);
    if (c.sampleForSample) {
        for (std::size_t i = 0; i < wanted; ++i)
            ASSERT_EQ(out.left[start + i], Track1().samples[i]) << "frame " << i << " of track 1";
    }
}

// Volume 100 plays the track unchanged; volume 50 is -6.03 dB.
INSTANTIATE_TEST_SUITE_P(Volume, MusicAtVolume,
                         ::testing::Values(VolumeCase{"100", 1, 1, 5, 0.0, true},
                                           VolumeCase{"50", 200, 400, 6, -6.03, false}),
                         [](const ::testing::TestParamInfo<VolumeCase>& p) {
                             return std::string("V") + p.param.volume;
                         });

class MusicAtVolumeZero : public MusicOnDisplay {
protected:
    MusicAtVolumeZero() : MusicOnDisplay("1", "0") {}
};

// The device is open and plays, but only silence comes out.
TEST_F(MusicAtVolumeZero, IsSilent)
{
    const std::size_t wanted = 8 * kRate;
    Output out = WaitForOutput([&](const Output& o) { return o.left.size() >= wanted; });
    ASSERT_GE(out.left.size(), wanted) << "the device's output stopped";
    EXPECT_EQ(FirstAbove(out.left, 1), out.left.size());
    EXPECT_TRUE(out.sidesEqual);
}

struct MusicOffCase {
    const char* playMusic;
};

void PrintTo(const MusicOffCase& c, std::ostream* os)
{
    *os << "A = " << c.playMusic;
}

class MusicOff : public MusicOnDisplay, public ::testing::WithParamInterface<MusicOffCase> {
protected:
    MusicOff() : MusicOnDisplay(GetParam().playMusic, "100") {}
};

// Music is on only for "A" = 1: otherwise no sound device is ever opened.
TEST_P(MusicOff, OpensNoSoundDevice)
{
    std::this_thread::sleep_for(6s);
    ASSERT_TRUE(program_->running()) << "the scene ended by itself";
    EXPECT_FALSE(FileExists(raw_));
}

INSTANTIATE_TEST_SUITE_P(PlayMusic, MusicOff, ::testing::Values(MusicOffCase{"0"}, MusicOffCase{"2"}),
                         [](const ::testing::TestParamInfo<MusicOffCase>& p) {
                             return std::string("A") + p.param.playMusic;
                         });

} // namespace
