// Fonts by face, size in points and style, for drawing text onto sprites.
#pragma once

#include <string>

namespace platform {

constexpr int kFontBold = 256;

// Prepares the font facility at a DPI; 0 reads the display's vertical DPI (96 when unknown).
void PrepareFonts(int dpi = 0);
// The DPI the font facility measured.
int FontDpi();
// Creates font number n: face found through fontconfig, a character height of
// points x dpi / 72 pixels. Non-zero on success.
int LoadFont(int font, const std::string& face, int points, int style);
// The font file fontconfig picks for a face; empty when none.
std::string FindFontFile(const std::string& face, bool bold);
// The fonts of start-up have been looked up: what the system holds to find
// font files (fontconfig's configuration and its caches of every installed
// font, several MB on a desktop with many fonts) may go. A later lookup reads
// it again.
void EndFontLookups();
// Line height in pixels of a loaded font; 0 when missing.
int FontLineHeight(int font);
void ReleaseFonts();

} // namespace platform
