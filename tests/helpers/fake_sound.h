// A recording fake of the sound facility, for unit tests of the playlist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/sound.h"

namespace hv::test {

// Keeps which sounds are loaded and playing, as the real facility would, and
// records every call as a short word: "Init", "Ogg", "Load 3", "Volume -1 50",
// "Play 2", "Status 10", "Close".
class FakeSound : public platform::Sound {
public:
    // Sounds whose load fails (they stay missing) and loaded sounds that fail to start.
    std::set<int> failingLoads;
    std::set<int> failingPlays;

    struct Loaded {
        const std::uint8_t* data = nullptr;
        std::size_t length = 0;
        int volume = 100;
        bool playing = false;
    };
    std::map<int, Loaded> sounds;
    std::vector<std::string> calls;

    // A playing sound reaches its last sample.
    void End(int n);
    // The calls since the last TakeCalls, joined by single spaces between
    // words and ", " between calls; then forgets them.
    std::string TakeCalls();

    int InitSound() override;
    void UseOggDecoder() override;
    int LoadSound(int n, const std::uint8_t* data, std::size_t length) override;
    void SoundVolume(int n, int volume) override;
    int PlaySound(int n) override;
    int SoundStatus(int n) override;
    // Every sound stops; they stay loaded.
    void CloseSound() override;
};

} // namespace hv::test
