// Tests of the music playlist against a fake sound facility: what is loaded, and which track starts in which frame.
#include "scene/playlist.h"

#include "assets/catalogue.h"
#include "helpers/fake_sound.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using hv::test::FakeSound;

const std::string kPrepared =
    "Init, Ogg, Load 1, Load 2, Load 3, Load 4, Load 5, Load 6, Load 7, Load 8, Load 9, Load 10, Volume -1 80";

struct Frame {
    std::vector<int> ended; // tracks that reach their end before the frame
    std::string calls;      // what AdvancePlaylist asks of the sound facility in the frame
};

struct Scenario {
    const char* name;
    int playMusic;
    bool prepare;
    std::set<int> failingLoads;
    std::set<int> failingPlays;
    std::string prepareCalls;
    std::vector<Frame> frames;
};

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

// Frames in which tracks from..to-1 end one after another, each followed at once by the next.
std::vector<Frame> Succession(int from, int to)
{
    std::vector<Frame> frames;
    for (int k = from; k < to; ++k) {
        std::string calls = "Status " + std::to_string(k) + ", Play " + std::to_string(k + 1);
        if (k + 1 < 10) calls += ", Status " + std::to_string(k + 1);
        frames.push_back({{k}, calls});
    }
    return frames;
}

std::vector<Frame> Concat(std::vector<std::vector<Frame>> parts)
{
    std::vector<Frame> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Frame kFirstFrame{{}, "Status 10, Play 1, Status 1"};

std::string Cascade()
{
    std::string calls = "Status 10, Play 1";
    for (int k = 2; k <= 10; ++k) calls += ", Status " + std::to_string(k - 1) + ", Play " + std::to_string(k);
    return calls;
}

const Scenario kScenarios[] = {
    {"FirstFrameStartsTrack1ThenWaits", 1, true, {}, {}, kPrepared, {kFirstFrame, {{}, "Status 1"}, {{}, "Status 1"}}},
    {"OneStartPerFrameWhenTheTrackBeforeEnds",
     1,
     true,
     {},
     {},
     kPrepared,
     Concat({{kFirstFrame, {{}, "Status 1"}}, Succession(1, 3), {{{}, "Status 3"}}})},
    {"Track10IsFollowedByTrack1",
     1,
     true,
     {},
     {},
     kPrepared,
     Concat({{kFirstFrame},
             Succession(1, 10),
             {{{}, "Status 10"}, {{10}, "Status 10, Play 1, Status 1"}, {{1}, "Status 1, Play 2, Status 2"}}})},
    {"TrackThatCannotStartIsSkippedInTheSameFrame",
     1,
     true,
     {},
     {3},
     kPrepared,
     Concat(
         {{kFirstFrame}, Succession(1, 2), {{{2}, "Status 2, Play 3, Status 3, Play 4, Status 4"}, {{}, "Status 4"}}})},
    {"NoTrackStartingCascadesToTest10OncePerFrame",
     1,
     true,
     {},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     kPrepared,
     {{{}, Cascade()}, {{}, Cascade()}}},
    {"FailedLoadStopsTheMusicAfterTheTrackBefore",
     1,
     true,
     {4},
     {},
     kPrepared,
     Concat(
         {{kFirstFrame}, Succession(1, 3), {{{3}, "Status 3, Play 4, Status 4"}, {{}, "Status 4"}, {{}, "Status 4"}}})},
    {"FailedTrack10MeansNoTrackEverStarts", 1, true, {10}, {}, kPrepared, {{{}, "Status 10"}, {{}, "Status 10"}}},
    {"NothingStartsBeforeTheMusicIsPrepared", 1, false, {}, {}, "", {{{}, ""}, {{}, ""}}},
    {"MusicOffWith0TouchesNoSound", 0, true, {}, {}, "", {{{}, ""}, {{}, ""}}},
    {"MusicOffWith2TouchesNoSound", 2, true, {}, {}, "", {{{}, ""}, {{}, ""}}},
};

class PlaylistScenario : public testing::TestWithParam<Scenario> {};

TEST_P(PlaylistScenario, StartsTracksFrameByFrame)
{
    const Scenario& s = GetParam();
    FakeSound sound;
    sound.failingLoads = s.failingLoads;
    sound.failingPlays = s.failingPlays;
    scene::Playlist playlist;

    if (s.prepare) scene::PrepareMusic(sound, {s.playMusic, 80}, playlist);
    EXPECT_EQ(sound.TakeCalls(), s.prepareCalls);
    for (std::size_t f = 0; f < s.frames.size(); ++f) {
        for (int k : s.frames[f].ended) sound.End(k);
        scene::AdvancePlaylist(sound, playlist);
        EXPECT_EQ(sound.TakeCalls(), s.frames[f].calls) << "frame " << f + 1;
    }
    if (s.playMusic != 1) {
        EXPECT_TRUE(sound.sounds.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Playlist, PlaylistScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& p) { return std::string(p.param.name); });

// Each track is loaded from its own embedded stream, and the stored volume
// goes to the facility as it is (the facility clamps it).
TEST(PrepareMusic, LoadsEachTrackUnderItsNumberAtTheStoredVolume)
{
    for (int volume : {0, 50, 150, -5}) {
        FakeSound sound;
        scene::Playlist playlist;
        scene::PrepareMusic(sound, {1, volume}, playlist);
        ASSERT_EQ(sound.sounds.size(), 10u);
        for (int k = 1; k <= 10; ++k) {
            assets::Asset track = assets::MusicTrack(k);
            EXPECT_EQ(sound.sounds[k].data, track.start) << "track " << k;
            EXPECT_EQ(sound.sounds[k].length, track.length) << "track " << k;
        }
        EXPECT_EQ(sound.calls.back(), "Volume -1 " + std::to_string(volume));
    }
}

// A second PrepareMusic (a second scene in one run) starts over at track 1.
TEST(PrepareMusic, StartsEveryRunAtTrack1)
{
    FakeSound sound;
    scene::Playlist playlist;
    scene::PrepareMusic(sound, {1, 100}, playlist);
    scene::AdvancePlaylist(sound, playlist);
    sound.End(1);
    scene::AdvancePlaylist(sound, playlist);
    scene::PrepareMusic(sound, {1, 100}, playlist);
    sound.TakeCalls();
    scene::AdvancePlaylist(sound, playlist);
    EXPECT_EQ(sound.TakeCalls(), "Status 10, Play 1, Status 1");
}

} // namespace
