// The music shared by instances on one display: the holder plays for real, the others keep time silently and take over at a track's start.
#include "scene/shared_music.h"

#include "assets/catalogue.h"
#include "helpers/fake_sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hv::test::FakeSound;

// A lock that another instance holds until the test frees it.
class FakeLock : public platform::MusicLock {
public:
    bool free = true;
    bool held = false;
    int tries = 0;
    std::string display;
    bool TryHoldMusic(const std::string& d) override
    {
        ++tries;
        display = d;
        if (free) held = true;
        return held;
    }
    void ReleaseMusic() override { held = false; }
};

class FakeClock : public platform::Clock {
public:
    std::int64_t now = 0;
    std::int64_t ElapsedMilliseconds() override { return now; }
    int LocalHour() override { return 0; }
    int LocalMinute() override { return 0; }
    int LocalSecond() override { return 0; }
    int LocalDay() override { return 1; }
    int LocalMonth() override { return 1; }
    int LocalWeekday() override { return 0; }
    std::string FormatLocalDate(const std::string&) override { return ""; }
    int Random(int min, int) override { return min; }
};

std::int64_t TrackMilliseconds(int track)
{
    return assets::MusicTrackSamples(track) * 1000 / 44100;
}

class SharedMusicTest : public ::testing::Test {
protected:
    // What the playlist does when the scene starts: two tracks at volume 70.
    void Prepare()
    {
        music.InitSound();
        music.UseOggDecoder();
        for (int k : {1, 2}) music.LoadSound(k, assets::MusicTrack(k).start, assets::MusicTrack(k).length);
        music.SoundVolume(-1, 70);
    }

    FakeSound real;
    FakeLock lock;
    FakeClock clock;
    scene::SharedMusic music{real, lock, clock, ":0.0"};
};

TEST_F(SharedMusicTest, TheHolderPlaysThroughTheRealFacility)
{
    Prepare();
    EXPECT_EQ("Init, Ogg, Load 1, Load 2, Volume -1 70", real.TakeCalls());
    EXPECT_EQ(":0.0", lock.display);
    EXPECT_TRUE(music.Playing());
    EXPECT_EQ(1, music.PlaySound(1));
    EXPECT_EQ(platform::kSoundPlaying, music.SoundStatus(1));
    real.End(1);
    EXPECT_EQ(platform::kSoundStopped, music.SoundStatus(1));
    EXPECT_EQ("Play 1, Status 1, Status 1", real.TakeCalls());
    EXPECT_EQ(1, lock.tries);
}

TEST_F(SharedMusicTest, AnotherInstancesLockKeepsItSilentAtTheTracksPace)
{
    lock.free = false;
    Prepare();
    EXPECT_FALSE(music.Playing());
    EXPECT_EQ(1, music.PlaySound(1));
    const struct {
        std::int64_t at;
        int status;
    } steps[] = {{0, platform::kSoundPlaying},
                 {TrackMilliseconds(1) - 1, platform::kSoundPlaying},
                 {TrackMilliseconds(1), platform::kSoundStopped}};
    for (const auto& step : steps) {
        clock.now = step.at;
        EXPECT_EQ(step.status, music.SoundStatus(1)) << step.at;
    }
    EXPECT_EQ(platform::kSoundStopped, music.SoundStatus(2)); // loaded, never started
    EXPECT_EQ(platform::kSoundMissing, music.SoundStatus(3));
    EXPECT_EQ(0, music.PlaySound(3));
    // Tried when the output would open and at each start, never while a track plays.
    EXPECT_EQ(3, lock.tries);
    EXPECT_EQ("", real.TakeCalls()); // no sound output opened at all
}

TEST_F(SharedMusicTest, ANonHolderTakesOverAtTheNextTracksStart)
{
    lock.free = false;
    Prepare();
    music.PlaySound(1);
    lock.free = true; // the instance that played has ended
    clock.now = 1000;
    EXPECT_EQ(platform::kSoundPlaying, music.SoundStatus(1));
    EXPECT_EQ("", real.TakeCalls());
    clock.now = TrackMilliseconds(1);
    EXPECT_EQ(platform::kSoundStopped, music.SoundStatus(1));

    EXPECT_EQ(1, music.PlaySound(2));
    EXPECT_TRUE(music.Playing());
    EXPECT_EQ("Init, Ogg, Load 1, Load 2, Volume -1 70, Play 2", real.TakeCalls());
    EXPECT_EQ(platform::kSoundPlaying, music.SoundStatus(2));
    EXPECT_EQ("Status 2", real.TakeCalls());
}

// Closing the output stops what plays, for real or silently; opening it
// again lets the next start play.
TEST_F(SharedMusicTest, ClosingStopsTheMusicWhetherHeldOrSilent)
{
    for (const bool holder : {true, false}) {
        SCOPED_TRACE(holder ? "holder" : "silent");
        FakeSound output;
        FakeLock other;
        other.free = holder;
        scene::SharedMusic shared{output, other, clock, ":0.0"};
        shared.InitSound();
        shared.UseOggDecoder();
        shared.LoadSound(1, assets::MusicTrack(1).start, assets::MusicTrack(1).length);
        ASSERT_EQ(1, shared.PlaySound(1));
        output.TakeCalls();
        shared.CloseSound();
        EXPECT_EQ(holder ? "Close" : "", output.TakeCalls());
        EXPECT_EQ(platform::kSoundStopped, shared.SoundStatus(1));
        EXPECT_EQ(1, shared.InitSound());
        EXPECT_EQ(1, shared.PlaySound(1));
        EXPECT_EQ(platform::kSoundPlaying, shared.SoundStatus(1));
        EXPECT_EQ(holder ? "Status 1, Init, Play 1, Status 1" : "", output.TakeCalls());
    }
}

TEST(OggMilliseconds, IsTheLastGranuleOverTheRate)
{
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        const assets::Asset track = assets::MusicTrack(k);
        EXPECT_EQ(TrackMilliseconds(k), scene::OggMilliseconds(track.start, track.length)) << k;
    }
    const assets::Asset track = assets::MusicTrack(1);
    const std::string notOgg = "RIFF....WAVEfmt plus enough bytes to be a page header";
    const struct {
        const char* name;
        const std::uint8_t* data;
        std::size_t length;
    } unreadable[] = {
        {"nothing", nullptr, 0},
        {"not Ogg", reinterpret_cast<const std::uint8_t*>(notOgg.data()), notOgg.size()},
        {"only the first page's header", track.start, 27},
        {"only the first page", track.start, 58},
    };
    for (const auto& u : unreadable) EXPECT_EQ(0, scene::OggMilliseconds(u.data, u.length)) << u.name;
}

} // namespace
