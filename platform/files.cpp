// Files and folders on Linux: the XDG configuration folder, sizes, directory creation.
#include "platform/files.h"

#include <cstdlib>
#include <sys/stat.h>

namespace platform {

namespace {

std::string StripTrailing(std::string path, const char* characters)
{
    while (path.size() > 1 && std::string(characters).find(path.back()) != std::string::npos) path.pop_back();
    return path;
}

} // namespace

std::string CommonAppDataFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        std::string folder = StripTrailing(xdg, "/");
        return folder == "/" ? folder : folder + "/";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        std::string folder = StripTrailing(home, "/");
        if (folder != "/") folder += "/";
        folder += ".config";
        // A new account may not have it yet; the settings folder goes inside it.
        ::mkdir(folder.c_str(), 0700);
        return folder + "/";
    }
    return "";
}

std::int64_t FileSize(const std::string& path)
{
    std::string p = StripTrailing(path, "/\\");
    struct stat st {};
    if (p.empty() || ::stat(p.c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) return -2;
    return static_cast<std::int64_t>(st.st_size);
}

int CreateDirectory(const std::string& path)
{
    std::string p = StripTrailing(path, " /\\");
    if (p.empty()) return 0;
    return ::mkdir(p.c_str(), 0755) == 0 ? 1 : 0;
}

} // namespace platform
