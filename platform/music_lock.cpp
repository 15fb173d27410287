// The music lock's file name, made safe from any display name.
#include "platform/music_lock.h"

namespace platform {

namespace {

constexpr std::size_t kMaxDisplayCharacters = 64;

bool SafeInFileName(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

std::string MusicLockFileName(const std::string& display)
{
    // "host:display.screen": the screen number follows the last colon's dot.
    std::string name = display;
    std::size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        std::size_t dot = name.find('.', colon);
        if (dot != std::string::npos) name.erase(dot);
    }
    if (name.size() > kMaxDisplayCharacters) name.resize(kMaxDisplayCharacters);
    for (char& c : name)
        if (!SafeInFileName(c)) c = '_';
    return "hollyvane-christmas-music-" + name + ".lock";
}

} // namespace platform
