// Font files by face and weight, found through fontconfig.
#include "platform/fonts.h"
#include "platform/sdl/sdl_native.h"

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>

#include "platform/threads.h"

namespace platform {

namespace {

// fontconfig's configuration and caches, being read on another thread.
std::shared_future<void>& ConfigurationRead()
{
    static std::shared_future<void> read;
    return read;
}

} // namespace

void LookUpFontsAhead()
{
    static std::once_flag once;
    // Without a thread the first lookup reads them.
    std::call_once(once, [] { ConfigurationRead() = StartThread([] { FcInit(); }).share(); });
}

std::string FindFontFile(const std::string& face, bool bold)
{
    if (ConfigurationRead().valid()) ConfigurationRead().wait();
    std::string file;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return file;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

// fontconfig names a file for every face (its closest match): the system
// hands over no font data in memory.
std::vector<char> SystemFontData(const std::string&, bool)
{
    return {};
}

} // namespace platform
