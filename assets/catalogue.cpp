// The catalogue over the asset block that the assembler step links into read-only data.
#include "assets/catalogue.h"

#define HV_ASSET_SYMBOLS(name)                                                                                         \
    extern "C" const std::uint8_t hv_asset_##name##_start[];                                                           \
    extern "C" const std::uint8_t hv_asset_##name##_end[];

HV_ASSET_SYMBOLS(SnowflakeImage)
HV_ASSET_SYMBOLS(RoomFrameA)
HV_ASSET_SYMBOLS(RoomFrameB)
HV_ASSET_SYMBOLS(NightBackdrop)
HV_ASSET_SYMBOLS(ClockFace)
HV_ASSET_SYMBOLS(HourHand)
HV_ASSET_SYMBOLS(MinuteHand)
HV_ASSET_SYMBOLS(SecondHand)
HV_ASSET_SYMBOLS(LogoImage)
HV_ASSET_SYMBOLS(MusicTrack01)
HV_ASSET_SYMBOLS(MusicTrack02)
HV_ASSET_SYMBOLS(MusicTrack03)
HV_ASSET_SYMBOLS(MusicTrack04)
HV_ASSET_SYMBOLS(MusicTrack05)
HV_ASSET_SYMBOLS(MusicTrack06)
HV_ASSET_SYMBOLS(MusicTrack07)
HV_ASSET_SYMBOLS(MusicTrack08)
HV_ASSET_SYMBOLS(MusicTrack09)
HV_ASSET_SYMBOLS(MusicTrack10)
HV_ASSET_SYMBOLS(Icon256)
HV_ASSET_SYMBOLS(Icon64)
HV_ASSET_SYMBOLS(Icon48)
HV_ASSET_SYMBOLS(Icon40)
HV_ASSET_SYMBOLS(Icon32)
HV_ASSET_SYMBOLS(Icon24)
HV_ASSET_SYMBOLS(Icon22)
HV_ASSET_SYMBOLS(Icon16)

#define HV_ASSET(name)                                                                                                 \
    Asset                                                                                                              \
    {                                                                                                                  \
        hv_asset_##name##_start, static_cast<std::size_t>(hv_asset_##name##_end - hv_asset_##name##_start)             \
    }

namespace assets {

const int kIconSizes[8] = {256, 64, 48, 40, 32, 24, 22, 16};

Asset SnowflakeImage()
{
    return HV_ASSET(SnowflakeImage);
}
Asset RoomFrameA()
{
    return HV_ASSET(RoomFrameA);
}
Asset RoomFrameB()
{
    return HV_ASSET(RoomFrameB);
}
Asset NightBackdrop()
{
    return HV_ASSET(NightBackdrop);
}
Asset ClockFace()
{
    return HV_ASSET(ClockFace);
}
Asset HourHand()
{
    return HV_ASSET(HourHand);
}
Asset MinuteHand()
{
    return HV_ASSET(MinuteHand);
}
Asset SecondHand()
{
    return HV_ASSET(SecondHand);
}
Asset LogoImage()
{
    return HV_ASSET(LogoImage);
}

Asset MusicTrack(int track)
{
    switch (track) {
    case 1:
        return HV_ASSET(MusicTrack01);
    case 2:
        return HV_ASSET(MusicTrack02);
    case 3:
        return HV_ASSET(MusicTrack03);
    case 4:
        return HV_ASSET(MusicTrack04);
    case 5:
        return HV_ASSET(MusicTrack05);
    case 6:
        return HV_ASSET(MusicTrack06);
    case 7:
        return HV_ASSET(MusicTrack07);
    case 8:
        return HV_ASSET(MusicTrack08);
    case 9:
        return HV_ASSET(MusicTrack09);
    case 10:
        return HV_ASSET(MusicTrack10);
    default:
        return {};
    }
}

std::int64_t MusicTrackSamples(int track)
{
    static const std::int64_t samples[kTrackCount] = {5762486, 3581695, 4008470, 3495168, 3542807,
                                                      4149882, 2650494, 4492031, 4315428, 2487855};
    return track >= 1 && track <= kTrackCount ? samples[track - 1] : 0;
}

Asset ProgramIcon(int size)
{
    switch (size) {
    case 256:
        return HV_ASSET(Icon256);
    case 64:
        return HV_ASSET(Icon64);
    case 48:
        return HV_ASSET(Icon48);
    case 40:
        return HV_ASSET(Icon40);
    case 32:
        return HV_ASSET(Icon32);
    case 24:
        return HV_ASSET(Icon24);
    case 22:
        return HV_ASSET(Icon22);
    case 16:
        return HV_ASSET(Icon16);
    default:
        return {};
    }
}

Asset SpriteAsset(int sprite)
{
    if (sprite >= kFirstFlakeSprite && sprite <= kLastFlakeSprite) return SnowflakeImage();
    switch (sprite) {
    case kRoomFrameASprite:
        return RoomFrameA();
    case kRoomFrameBSprite:
        return RoomFrameB();
    case kNightBackdropSprite:
        return NightBackdrop();
    case kClockFaceSprite:
        return ClockFace();
    case kHourHandSprite:
        return HourHand();
    case kMinuteHandSprite:
        return MinuteHand();
    case kSecondHandSprite:
        return SecondHand();
    default:
        return {};
    }
}

} // namespace assets
