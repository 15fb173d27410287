// Font files by face and weight, found through fontconfig.
#include "platform/fonts.h"
#include "platform/sdl/sdl_native.h"

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>

#include "platform/threads.h"

namespace platform {

namespace {

// fontconfig's configuration with the caches of every installed font
// (megabytes on a desktop with many fonts), held only while fonts are
// looked up: a configuration of our own, which fontconfig's default one
// (a dialog's toolkit uses that) never shares.
std::mutex gLock;
FcConfig* gConfiguration = nullptr;

// The configuration being read on another thread.
std::shared_future<void>& ConfigurationRead()
{
    static std::shared_future<void> read;
    return read;
}

void ReadConfiguration()
{
    FcConfig* read = FcInitLoadConfigAndFonts();
    std::lock_guard<std::mutex> hold(gLock);
    if (gConfiguration) {
        FcConfigDestroy(read);
    } else {
        gConfiguration = read;
    }
}

// The configuration to look up with (read now if it went); nullptr when
// fontconfig cannot read one. Called with gLock held.
FcConfig* Configuration()
{
    if (!gConfiguration) gConfiguration = FcInitLoadConfigAndFonts();
    return gConfiguration;
}

void WaitForTheRead()
{
    if (ConfigurationRead().valid()) ConfigurationRead().wait();
}

} // namespace

void LookUpFontsAhead()
{
    static std::once_flag once;
    // Without a thread the first lookup reads them.
    std::call_once(once, [] { ConfigurationRead() = StartThread(ReadConfiguration).share(); });
}

std::string FindFontFile(const std::string& face, bool bold)
{
    WaitForTheRead();
    std::lock_guard<std::mutex> hold(gLock);
    std::string file;
    FcConfig* configuration = Configuration();
    FcPattern* pattern = configuration ? FcPatternCreate() : nullptr;
    if (!pattern) return file;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(configuration, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(configuration, pattern, &result);
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

void EndFontLookups()
{
    WaitForTheRead();
    std::lock_guard<std::mutex> hold(gLock);
    if (gConfiguration) FcConfigDestroy(gConfiguration);
    gConfiguration = nullptr;
}

// fontconfig names a file for every face (its closest match): the system
// hands over no font data in memory.
std::vector<char> SystemFontData(const std::string&, bool)
{
    return {};
}

} // namespace platform
