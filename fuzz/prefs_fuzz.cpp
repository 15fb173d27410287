// Fuzz target: the preference-file reader and writer over arbitrary file contents.
#include "platform/prefs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string TempPath()
{
    static std::string path = [] {
        char dir[] = "/tmp/hvfuzz.XXXXXX";
        return std::string(mkdtemp(dir)) + "/Settings.pref";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Parsing then writing is stable: the written form reads back to itself.
    platform::PrefDocument doc = platform::ParsePreferences(bytes);
    std::string once = platform::FormatPreferences(doc);
    platform::PrefDocument again = platform::ParsePreferences(once);
    if (platform::FormatPreferences(again) != once) std::abort();

    // The operations start-up and the dialog perform, on a real file.
    const std::string path = TempPath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    if (platform::OpenPreferences(path)) {
        platform::PreferenceGroupFirst();
        platform::ReadPreferenceInt("A", 1);
        platform::ReadPreferenceInt("V", 100);
    }
    platform::ClosePreferences();
    platform::OpenPreferences(path);
    platform::PreferenceGroup("Music");
    platform::WritePreferenceInt("V", static_cast<int>(size));
    platform::ClosePreferences();
    if (!platform::OpenPreferences(path)) std::abort();
    platform::PreferenceGroup("Music");
    if (platform::ReadPreferenceInt("V", -1) != static_cast<int>(size)) std::abort();
    platform::ClosePreferences();
    return 0;
}
