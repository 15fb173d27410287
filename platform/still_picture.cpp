// Hooks that make a picture reproducible: a seed for the snow, a frame that stays on view.
#include "platform/still_picture.h"

#include <cstdlib>

namespace platform {

namespace {

std::optional<long long> NumberFromEnvironment(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0') return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint32_t> SnowSeed()
{
    static const std::optional<long long> seed = NumberFromEnvironment("HV_SNOW_SEED");
    if (!seed) return std::nullopt;
    return static_cast<std::uint32_t>(*seed);
}

int StillFrame()
{
    static const int frame = [] {
        const std::optional<long long> n = NumberFromEnvironment("HV_STILL_FRAME");
        return n && *n > 0 && *n < 1000000 ? static_cast<int>(*n) : 0;
    }();
    return frame;
}

bool PictureHeld()
{
    static int shown = 0;
    const int still = StillFrame();
    if (still == 0 || shown < still) {
        ++shown;
        return false;
    }
    return true;
}

} // namespace platform
