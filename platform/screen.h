// Screens, sprites, fonts and drawing onto sprites: the runtime's graphics facility.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

constexpr int kRotateAbsolute = 0; // RotateSprite mode; any other value adds to the angle

// Every object is addressed by the number the program chose. An unknown or
// missing number does nothing and reads 0.
class Screen {
public:
    virtual ~Screen() = default;

    // A full-screen screen of w x h pixels on the primary display, cursor
    // hidden; every other display is covered black while it is open, and
    // input there counts as input on the screen.
    // vsync: present on the vertical retrace. Non-zero on success.
    virtual int OpenScreen(int w, int h, int depth, const std::string& title, bool vsync, int refreshRate) = 0;
    // A drawing surface of w x h pixels shown inside an existing window (the preview),
    // stretched into the window's client area at every flip when autoStretch is set.
    virtual int OpenWindowedScreen(std::uint64_t windowHandle, int x, int y, int w, int h, bool autoStretch,
                                   int rightOffset, int bottomOffset) = 0;
    // Keeps the screen's window above all others without moving or activating it.
    virtual void MakeScreenTopmost() = 0;
    virtual void CloseScreen() = 0;
    virtual void ClearScreen(Rgb colour) = 0;
    // Shows the frame, paced by the frame-rate limit, and dispatches pending window messages.
    virtual void FlipBuffers() = 0;
    virtual void SetFrameRate(int framesPerSecond) = 0;
    // 0 nearest-pixel sampling, 1 bilinear.
    virtual void SpriteQuality(int quality) = 0;

    // Loads an embedded PNG (only its start is known) keeping its alpha channel.
    virtual int LoadSprite(int sprite, const std::uint8_t* png) = 0;
    virtual int SpriteWidth(int sprite) = 0; // displayed size
    virtual int SpriteHeight(int sprite) = 0;
    virtual void ZoomSprite(int sprite, int w, int h) = 0;
    // Degrees, clockwise on the display, about the sprite's centre; mode 0 sets, other modes add.
    virtual void RotateSprite(int sprite, float angle, int mode) = 0;
    // Top-left corner at (x, y), blended by the sprite's alpha.
    virtual void DisplaySprite(int sprite, int x, int y) = 0;

    // Drawing onto a sprite's own pixels (its loaded resolution, whatever its zoom).
    virtual int StartDrawing(int sprite) = 0;
    virtual void StopDrawing() = 0;
    // Selects a font loaded with LoadFont (platform/fonts.h).
    virtual void DrawingFont(int font) = 0;
    virtual int TextWidth(const std::string& text) = 0;
    // Glyphs in front on an opaque box of back, text width x line height, top-left at (x, y).
    virtual void DrawText(int x, int y, const std::string& text, Rgb front, Rgb back) = 0;
    virtual void Box(int x, int y, int w, int h, Rgb colour) = 0;
};

} // namespace platform
