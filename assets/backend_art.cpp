// The embedded files the real backends are given when they are built.
#include "assets/backend_art.h"

#include "assets/catalogue.h"

namespace assets {

platform::ScreenArt SceneScreenArt()
{
    platform::ScreenArt art;
    for (int sprite : {kRoomFrameASprite, kNightBackdropSprite, kFirstFlakeSprite, kClockFaceSprite, kHourHandSprite,
                       kMinuteHandSprite, kSecondHandSprite}) {
        art.pictures.push_back(SpriteAsset(sprite).start);
    }
    // The room with its lights the other way shows first half a second in.
    art.later.push_back(SpriteAsset(kRoomFrameBSprite).start);
    art.icon = ProgramIcon(64).start;
    return art;
}

std::vector<platform::FileBytes> ProgramIconFiles()
{
    std::vector<platform::FileBytes> icons;
    for (const int size : kIconSizes) {
        const Asset icon = ProgramIcon(size);
        icons.push_back(platform::FileBytes{icon.start, icon.length});
    }
    return icons;
}

} // namespace assets
