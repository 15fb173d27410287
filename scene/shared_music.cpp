// The music of one instance among several on a display: only the lock holder plays, the others keep time silently.
#include "scene/shared_music.h"

#include <cstring>

namespace scene {

namespace {

// A track whose length cannot be read still takes this long in silence, so a
// silent playlist never spins through its tracks (and the lock) every frame.
constexpr std::int64_t kUnknownTrackMilliseconds = 1000;

std::uint64_t LittleEndian(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

} // namespace

std::int64_t OggMilliseconds(const std::uint8_t* data, std::size_t length)
{
    // A page: "OggS", version, flags, granule position (8 bytes at 6), serial,
    // sequence, checksum, segment count (byte 26), segment table, then the
    // packets. The first page holds the identification header: 1, "vorbis",
    // version (4 bytes), channels (1), sample rate (4).
    if (!data || length < 27 || std::memcmp(data, "OggS", 4) != 0) return 0;
    const std::size_t packet = 27 + data[26];
    if (packet + 16 > length || data[packet] != 1 || std::memcmp(data + packet + 1, "vorbis", 6) != 0) return 0;
    const std::uint64_t rate = LittleEndian(data + packet + 12, 4);
    if (rate == 0) return 0;
    for (std::size_t at = length - 27 + 1; at-- > 0;) {
        if (std::memcmp(data + at, "OggS", 4) != 0) continue;
        const std::uint64_t granule = LittleEndian(data + at + 6, 8);
        // -1 marks a page on which no packet ends; such a last page says nothing.
        if (granule == ~std::uint64_t{0}) return 0;
        return static_cast<std::int64_t>(granule * 1000 / rate);
    }
    return 0;
}

SharedMusic::SharedMusic(platform::Sound& real, platform::MusicLock& lock, platform::Clock& clock, std::string display)
    : real_(real), lock_(lock), clock_(clock), display_(std::move(display))
{
}

bool SharedMusic::TryHold()
{
    if (held_) return true;
    if (!lock_.TryHoldMusic(display_)) return false;
    held_ = true;
    if (initialised_) initResult_ = real_.InitSound();
    if (ogg_) real_.UseOggDecoder();
    for (const auto& [n, track] : tracks_) real_.LoadSound(n, track.data, track.length);
    for (const auto& [n, volume] : volumes_) real_.SoundVolume(n, volume);
    return true;
}

int SharedMusic::InitSound()
{
    initialised_ = true;
    if (held_) return real_.InitSound();
    // Taking the lock opens the real output.
    return TryHold() ? initResult_ : 1;
}

void SharedMusic::UseOggDecoder()
{
    ogg_ = true;
    if (held_) real_.UseOggDecoder();
}

int SharedMusic::LoadSound(int n, const std::uint8_t* data, std::size_t length)
{
    std::int64_t milliseconds = OggMilliseconds(data, length);
    tracks_[n] = Track{data, length, milliseconds > 0 ? milliseconds : kUnknownTrackMilliseconds, -1};
    return held_ ? real_.LoadSound(n, data, length) : 1;
}

void SharedMusic::SoundVolume(int n, int volume)
{
    volumes_.emplace_back(n, volume);
    if (held_) real_.SoundVolume(n, volume);
}

int SharedMusic::PlaySound(int n)
{
    if (TryHold()) return real_.PlaySound(n);
    auto it = tracks_.find(n);
    if (it == tracks_.end()) return 0;
    it->second.endsAt = clock_.ElapsedMilliseconds() + it->second.milliseconds;
    return 1;
}

int SharedMusic::SoundStatus(int n)
{
    if (held_) return real_.SoundStatus(n);
    auto it = tracks_.find(n);
    if (it == tracks_.end()) return platform::kSoundMissing;
    return clock_.ElapsedMilliseconds() < it->second.endsAt ? platform::kSoundPlaying : platform::kSoundStopped;
}

void SharedMusic::CloseSound()
{
    for (auto& entry : tracks_) entry.second.endsAt = -1;
    if (held_) real_.CloseSound();
}

} // namespace scene
