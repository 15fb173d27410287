// Fonts over SDL_ttf: the face's file (found through FindFontFile), or the system's data for it, opened at the facility's DPI.
#include "platform/fonts.h"

#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_native.h"
#include "platform/system.h"

#include <map>
#include <utility>
#include <vector>

namespace platform {

namespace {

int gFontDpi = 0;
std::map<int, TTF_Font*> gFonts;
// Font data the system handed over in memory, for a face without a file of
// its own; SDL_ttf reads it for as long as the font is open.
std::map<int, std::vector<char>> gFontData;

void CloseFont(int font)
{
    auto old = gFonts.find(font);
    if (old != gFonts.end()) {
        TTF_CloseFont(old->second);
        gFonts.erase(old);
    }
    gFontData.erase(font);
}

} // namespace

void PrepareFonts(int dpi)
{
    LookUpFontsAhead();
    if (!TTF_WasInit()) TTF_Init();
    gFontDpi = dpi > 0 ? dpi : SystemDpi();
}

int FontDpi()
{
    return gFontDpi > 0 ? gFontDpi : 96;
}

int LoadFont(int font, const std::string& face, int points, int style)
{
    if (!TTF_WasInit()) PrepareFonts();
    CloseFont(font);
    if (points <= 0) return 0;
    bool bold = (style & kFontBold) != 0;
    unsigned dpi = static_cast<unsigned>(FontDpi());
    std::string file = FindFontFile(face, bold);
    TTF_Font* handle = file.empty() ? nullptr : TTF_OpenFontDPI(file.c_str(), points, dpi, dpi);
    if (!handle) {
        std::vector<char> data = SystemFontData(face, bold);
        if (data.empty()) return 0;
        SDL_RWops* stream = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
        if (!stream) return 0;
        handle = TTF_OpenFontDPIRW(stream, 1, points, dpi, dpi);
        if (!handle) return 0;
        gFontData[font] = std::move(data); // the vector's buffer stays where it is
    }
    // A family without a bold face gets a synthesised one.
    if (bold && !(TTF_GetFontStyle(handle) & TTF_STYLE_BOLD)) {
        const char* styleName = TTF_FontFaceStyleName(handle);
        std::string s = styleName ? styleName : "";
        if (s.find("Bold") == std::string::npos) TTF_SetFontStyle(handle, TTF_STYLE_BOLD);
    }
    gFonts[font] = handle;
    return 1;
}

TTF_Font* FontObject(int font)
{
    auto it = gFonts.find(font);
    return it == gFonts.end() ? nullptr : it->second;
}

int FontLineHeight(int font)
{
    TTF_Font* handle = FontObject(font);
    return handle ? TTF_FontHeight(handle) : 0;
}

void ReleaseFonts()
{
    for (auto& entry : gFonts) TTF_CloseFont(entry.second);
    gFonts.clear();
    gFontData.clear();
    if (TTF_WasInit()) TTF_Quit();
}

} // namespace platform
