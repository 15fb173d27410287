// Fuzz target: the preference-file reader and writer over arbitrary file contents.
#include "platform/prefs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string& TempFolder()
{
    static std::string folder;
    return folder;
}

void RemoveTempFolder()
{
    ::unlink((TempFolder() + "/Settings.pref").c_str());
    ::rmdir(TempFolder().c_str());
}

// In memory where the machine has a tmpfs: each run syncs the file and its
// folder twice, which a disk makes slow enough to starve the fuzzer.
std::string TempPath()
{
    static std::string path = [] {
        char inMemory[] = "/dev/shm/hvfuzz.XXXXXX";
        char onDisk[] = "/tmp/hvfuzz.XXXXXX";
        const char* made = mkdtemp(inMemory);
        if (made == nullptr) made = mkdtemp(onDisk);
        if (made == nullptr) std::abort();
        TempFolder() = made;
        std::atexit(RemoveTempFolder);
        return std::string(made) + "/Settings.pref";
    }();
    return path;
}

void WriteRaw(const std::string& path, std::string_view bytes)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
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
    if (size > platform::kMaxPreferenceFileBytes / 2) return 0;
    const std::string path = TempPath();
    WriteRaw(path, bytes);
    if (platform::OpenPreferences(path)) {
        platform::PreferenceGroupFirst();
        platform::ReadPreferenceInt("A", 1);
        platform::ReadPreferenceInt("V", 100);
    }
    platform::ClosePreferences();

    // Another program adds a group while the dialog's write is under way:
    // both changes end up in the file.
    platform::OpenPreferences(path);
    platform::PreferenceGroup("Music");
    platform::WritePreferenceInt("V", static_cast<int>(size));
    WriteRaw(path, std::string(bytes) + "\n[hv-extra]\nZ = 5\n");
    if (!platform::ClosePreferences()) std::abort();
    if (!platform::OpenPreferences(path)) std::abort();
    platform::PreferenceGroup("Music");
    if (platform::ReadPreferenceInt("V", -1) != static_cast<int>(size)) std::abort();
    platform::ClosePreferences();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) std::abort();
    std::string written;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) written.append(buffer, n);
    std::fclose(f);
    if (written.find("\r\n[hv-extra]\r\nZ = 5\r\n") == std::string::npos) std::abort();
    return 0;
}
