// Fonts over SDL_ttf: the face's file (found through FindFontFile) opened at the facility's DPI.
#include "platform/fonts.h"

#include "platform/sdl/sdl_fonts.h"
#include "platform/system.h"

#include <map>

namespace platform {

namespace {

int gFontDpi = 0;
std::map<int, TTF_Font*> gFonts;

} // namespace

void PrepareFonts(int dpi)
{
    if (!TTF_WasInit()) TTF_Init();
    gFontDpi = dpi > 0 ? dpi : SystemDpi();
}

int FontDpi() { return gFontDpi > 0 ? gFontDpi : 96; }

int LoadFont(int font, const std::string& face, int points, int style)
{
    if (!TTF_WasInit()) PrepareFonts();
    auto old = gFonts.find(font);
    if (old != gFonts.end()) {
        TTF_CloseFont(old->second);
        gFonts.erase(old);
    }
    if (points <= 0) return 0;
    bool bold = (style & kFontBold) != 0;
    std::string file = FindFontFile(face, bold);
    if (file.empty()) return 0;
    unsigned dpi = static_cast<unsigned>(FontDpi());
    TTF_Font* handle = TTF_OpenFontDPI(file.c_str(), points, dpi, dpi);
    if (!handle) return 0;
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
    if (TTF_WasInit()) TTF_Quit();
}

} // namespace platform
