// Font files on Windows: the system's file for a face, as the Fonts registry lists it, or the data GDI picks for it.
#include "platform/fonts.h"
#include "platform/sdl/sdl_native.h"
#include "platform/win32/win32.h"

#include <shlobj.h>

namespace platform {

namespace {

std::string FontsFolder()
{
    wchar_t folder[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return "";
    return Narrow(folder);
}

// The file registered under a font's full name, with the fonts folder in
// front of a bare file name.
std::string RegisteredFontFile(const std::wstring& fullName)
{
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                     (fullName + L" (TrueType)").c_str(), RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return "";
    }
    std::string file = Narrow(value);
    if (file.empty()) return "";
    const bool absolute = file.size() > 2 && (file[1] == ':' || (file[0] == '\\' && file[1] == '\\'));
    if (!absolute) {
        const std::string folder = FontsFolder();
        if (folder.empty()) return "";
        file = folder + "\\" + file;
    }
    return GetFileAttributesW(Widen(file).c_str()) == INVALID_FILE_ATTRIBUTES ? "" : file;
}

} // namespace

// The registry is read at each lookup: nothing is held between lookups.
void LookUpFontsAhead() {}

void EndFontLookups() {}

std::string FindFontFile(const std::string& face, bool bold)
{
    const std::wstring name = Widen(face);
    if (bold) return RegisteredFontFile(name + L" Bold");
    std::string file = RegisteredFontFile(name);
    if (file.empty()) file = RegisteredFontFile(name + L" Regular");
    return file;
}

// Through GDI: for a face that the Fonts registry does not name (a substitute
// the system maps it to).
std::vector<char> SystemFontData(const std::string& face, bool bold)
{
    std::vector<char> data;
    LOGFONTW description{};
    description.lfHeight = -64;
    description.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    const std::wstring name = Widen(face).substr(0, LF_FACESIZE - 1);
    name.copy(description.lfFaceName, name.size());
    HFONT font = CreateFontIndirectW(&description);
    HDC dc = CreateCompatibleDC(nullptr);
    if (font && dc) {
        HGDIOBJ old = SelectObject(dc, font);
        // A font from a collection is read whole, collection header included.
        DWORD table = 0x66637474; // 'ttcf'
        DWORD size = GetFontData(dc, table, 0, nullptr, 0);
        if (size == GDI_ERROR) {
            table = 0;
            size = GetFontData(dc, table, 0, nullptr, 0);
        }
        if (size != GDI_ERROR && size > 0) {
            data.resize(size);
            if (GetFontData(dc, table, 0, data.data(), size) != size) data.clear();
        }
        SelectObject(dc, old);
    }
    if (dc) DeleteDC(dc);
    if (font) DeleteObject(font);
    return data;
}

} // namespace platform
