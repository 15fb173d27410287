// A recording fake of the sound facility.
#include "helpers/fake_sound.h"

#include <algorithm>

namespace hv::test {

void FakeSound::End(int n)
{
    auto it = sounds.find(n);
    if (it != sounds.end()) it->second.playing = false;
}

std::string FakeSound::TakeCalls()
{
    std::string out;
    for (const std::string& c : calls) {
        if (!out.empty()) out += ", ";
        out += c;
    }
    calls.clear();
    return out;
}

int FakeSound::InitSound()
{
    calls.push_back("Init");
    return 1;
}

void FakeSound::UseOggDecoder()
{
    calls.push_back("Ogg");
}

int FakeSound::LoadSound(int n, const std::uint8_t* data, std::size_t length)
{
    calls.push_back("Load " + std::to_string(n));
    if (failingLoads.count(n)) {
        sounds.erase(n);
        return 0;
    }
    sounds[n] = Loaded{data, length, 100, false};
    return 1;
}

void FakeSound::SoundVolume(int n, int volume)
{
    calls.push_back("Volume " + std::to_string(n) + " " + std::to_string(volume));
    int clamped = std::clamp(volume, 0, 100);
    for (auto& entry : sounds)
        if (n == -1 || entry.first == n) entry.second.volume = clamped;
}

int FakeSound::PlaySound(int n)
{
    calls.push_back("Play " + std::to_string(n));
    auto it = sounds.find(n);
    if (it == sounds.end() || failingPlays.count(n)) return 0;
    it->second.playing = true;
    return 1;
}

int FakeSound::SoundStatus(int n)
{
    calls.push_back("Status " + std::to_string(n));
    auto it = sounds.find(n);
    if (it == sounds.end()) return platform::kSoundMissing;
    return it->second.playing ? platform::kSoundPlaying : platform::kSoundStopped;
}

void FakeSound::CloseSound()
{
    calls.push_back("Close");
    for (auto& entry : sounds) entry.second.playing = false;
}

} // namespace hv::test
