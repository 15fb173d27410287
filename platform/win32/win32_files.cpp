// Files and folders on Windows: the all-users application-data folder, sizes, directory creation.
#include "platform/files.h"
#include "platform/log.h"
#include "platform/win32/win32.h"

#include <shlobj.h>

namespace platform {

namespace {

std::string StripTrailing(std::string path, const char* characters)
{
    while (path.size() > 1 && std::string(characters).find(path.back()) != std::string::npos) path.pop_back();
    return path;
}

} // namespace

// On Windows the settings of every user live in the all-users application-data folder.
std::string UserConfigFolder()
{
    wchar_t folder[MAX_PATH] = {};
    std::string path;
    if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK) {
        path = Narrow(folder);
    }
    if (path.empty()) {
        static bool said = false;
        if (!said) {
            said = true;
            Log("no settings file: the system names no application-data folder");
        }
        return "";
    }
    if (path.back() != '\\') path += '\\';
    return path;
}

std::int64_t FileSize(const std::string& path)
{
    std::string p = StripTrailing(path, "/\\");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (p.empty() || !GetFileAttributesExW(Widen(p).c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -2;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

int CreateDirectory(const std::string& path)
{
    std::string p = StripTrailing(path, " /\\");
    if (p.empty()) return 0;
    // Missing parents are made on the way; a drive ("C:") or the start of a
    // network path is never created.
    for (std::size_t i = 1; i < p.size(); ++i) {
        if ((p[i] != '\\' && p[i] != '/') || p[i - 1] == '\\' || p[i - 1] == '/' || p[i - 1] == ':') continue;
        const std::wstring parent = Widen(p.substr(0, i));
        if (GetFileAttributesW(parent.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(parent.c_str(), nullptr);
    }
    return CreateDirectoryW(Widen(p).c_str(), nullptr) ? 1 : 0;
}

} // namespace platform
