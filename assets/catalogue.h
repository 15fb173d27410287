// The embedded artwork and music: where each asset starts and how many bytes it has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace assets {

struct Asset {
    const std::uint8_t* start = nullptr;
    std::size_t length = 0;
};

// The nine images, each one complete PNG file.
Asset SnowflakeImage();
Asset RoomFrameA();
Asset RoomFrameB();
Asset NightBackdrop();
Asset ClockFace();
Asset HourHand();
Asset MinuteHand();
Asset SecondHand();
Asset LogoImage();

// Tracks 1 to 10, each one complete Ogg Vorbis file; an empty asset outside 1..10.
Asset MusicTrack(int track);
constexpr int kTrackCount = 10;
// Samples per channel of track 1..10 (the granule position of its last page); 0 outside.
std::int64_t MusicTrackSamples(int track);

// The program's icon, one PNG per size (256, 64, 48, 40, 32, 24, 22, 16); empty for other sizes.
Asset ProgramIcon(int size);
extern const int kIconSizes[8];

// The scene's image for a sprite number 1..107 (1..100 the snowflake); empty otherwise.
Asset SpriteAsset(int sprite);

// Object numbers the modes use.
constexpr int kFirstFlakeSprite = 1;
constexpr int kLastFlakeSprite = 100;
constexpr int kRoomFrameASprite = 101;
constexpr int kRoomFrameBSprite = 102;
constexpr int kNightBackdropSprite = 103;
constexpr int kClockFaceSprite = 104;
constexpr int kHourHandSprite = 105;
constexpr int kMinuteHandSprite = 106;
constexpr int kSecondHandSprite = 107;
constexpr int kLogoImage = 1;

} // namespace assets
