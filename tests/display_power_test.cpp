// Tests of the music following the display's power: nothing plays while the display is off, and the next track starts when it comes back.
#include "scene/playlist.h"

#include "helpers/fake_sound.h"
#include "platform/power.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using hv::test::FakeSound;

// The display's power as a test sets it.
class FakePower : public platform::Power {
public:
    bool on = true;
    int asked = 0;
    bool DisplayOn() override
    {
        ++asked;
        return on;
    }
};

struct Frame {
    bool displayOn;
    std::vector<int> ended; // tracks that reach their end before the frame
    std::string calls;      // what the frame asks of the sound facility
};

struct Scenario {
    const char* name;
    int playMusic;
    std::vector<Frame> frames;
};

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

const Frame kFirstFrame{true, {}, "Status 10, Play 1, Status 1"};

const Scenario kScenarios[] = {
    {"TheDisplayGoingOffStopsTheMusicAndClosesTheOutput",
     1,
     {kFirstFrame, {true, {}, "Status 1"}, {false, {}, "Close"}, {false, {}, ""}, {false, {}, ""}}},
    {"TheDisplayComingBackPlaysTheNextTrack",
     1,
     {kFirstFrame,
      {false, {}, "Close"},
      {false, {}, ""},
      {true, {}, "Init, Status 1, Play 2, Status 2"},
      {true, {}, "Status 2"},
      {true, {2}, "Status 2, Play 3, Status 3"}}},
    {"ATrackEndingJustBeforeTheDisplayGoesOffIsNotFollowedUntilItComesBack",
     1,
     {kFirstFrame, {false, {1}, "Close"}, {true, {}, "Init, Status 1, Play 2, Status 2"}}},
    {"OffAndOnAgainEachTimeGoesOnWithTheTrackAfter",
     1,
     {kFirstFrame,
      {false, {}, "Close"},
      {true, {}, "Init, Status 1, Play 2, Status 2"},
      {false, {}, "Close"},
      {true, {}, "Init, Status 2, Play 3, Status 3"}}},
    {"AfterTrack10ComesTrack1",
     1,
     {kFirstFrame,
      {false, {}, "Close"},
      {true, {}, "Init, Status 1, Play 2, Status 2"},
      {true, {2}, "Status 2, Play 3, Status 3"},
      {true, {3}, "Status 3, Play 4, Status 4"},
      {true, {4}, "Status 4, Play 5, Status 5"},
      {true, {5}, "Status 5, Play 6, Status 6"},
      {true, {6}, "Status 6, Play 7, Status 7"},
      {true, {7}, "Status 7, Play 8, Status 8"},
      {true, {8}, "Status 8, Play 9, Status 9"},
      {true, {9}, "Status 9, Play 10"},
      {false, {}, "Close"},
      {true, {}, "Init, Status 10, Play 1, Status 1"}}},
    {"ADisplayOffFromTheStartPlaysNothingUntilItComesOn",
     1,
     {{false, {}, "Close"}, {false, {}, ""}, {true, {}, "Init, Status 10, Play 1, Status 1"}}},
    {"MusicOffNeverAsksAboutTheDisplay", 0, {{true, {}, ""}, {false, {}, ""}, {true, {}, ""}}},
};

class DisplayPowerScenario : public testing::TestWithParam<Scenario> {};

TEST_P(DisplayPowerScenario, MusicFollowsTheDisplay)
{
    const Scenario& s = GetParam();
    FakeSound sound;
    FakePower power;
    scene::Playlist playlist;
    scene::PrepareMusic(sound, {s.playMusic, 80}, playlist);
    sound.TakeCalls();
    for (std::size_t f = 0; f < s.frames.size(); ++f) {
        for (int k : s.frames[f].ended) sound.End(k);
        power.on = s.frames[f].displayOn;
        scene::FollowDisplayPower(sound, power, playlist);
        scene::AdvancePlaylist(sound, playlist);
        EXPECT_EQ(sound.TakeCalls(), s.frames[f].calls) << "frame " << f + 1;
    }
    if (s.playMusic != 1) {
        EXPECT_EQ(power.asked, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(DisplayPower, DisplayPowerScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& p) { return std::string(p.param.name); });

} // namespace
