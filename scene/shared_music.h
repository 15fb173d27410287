// The music of one instance among several on a display: only the lock holder plays, the others keep time silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/music_lock.h"
#include "platform/sound.h"

namespace scene {

// A sound facility for the playlist of an instance that may share its display
// with others (a host starts one instance per monitor). While this instance
// holds the music lock, every call goes on to the real facility. While
// another instance holds it, nothing reaches the real facility (no sound
// output is even opened): each track "plays" silently for as long as it
// lasts, so the playlist keeps its pace, and each start of a track - a track
// boundary - tries the lock again. Once the lock is taken, the real facility
// is prepared with everything asked of it so far and the music goes on for
// real from the track being started. The lock is first tried when the sound
// output is opened (InitSound) and, once held, kept until the process ends.
class SharedMusic final : public platform::Sound {
public:
    SharedMusic(platform::Sound& real, platform::MusicLock& lock, platform::Clock& clock, std::string display);

    int InitSound() override;
    void UseOggDecoder() override;
    int LoadSound(int n, const std::uint8_t* data, std::size_t length) override;
    void SoundVolume(int n, int volume) override;
    int PlaySound(int n) override;
    int SoundStatus(int n) override;
    // Tracks playing silently stop too; the lock stays held.
    void CloseSound() override;

    // Whether this instance plays the music.
    bool Playing() const { return held_; }

private:
    struct Track {
        const std::uint8_t* data = nullptr;
        std::size_t length = 0;
        std::int64_t milliseconds = 0;
        std::int64_t endsAt = -1; // when its silent playing ends; -1 when it was never started
    };
    // Tries the lock; on taking it, hands the real facility what it missed.
    bool TryHold();

    platform::Sound& real_;
    platform::MusicLock& lock_;
    platform::Clock& clock_;
    std::string display_;
    bool held_ = false;
    bool initialised_ = false;
    int initResult_ = 0;
    bool ogg_ = false;
    std::map<int, Track> tracks_;
    std::vector<std::pair<int, int>> volumes_; // every SoundVolume call, in order
};

// How long an Ogg Vorbis stream plays, in milliseconds: the granule position
// of its last page (its length in samples per channel) over the sample rate
// in its identification header. 0 when either cannot be read.
std::int64_t OggMilliseconds(const std::uint8_t* data, std::size_t length);

} // namespace scene
