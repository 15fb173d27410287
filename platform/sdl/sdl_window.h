// Inside the SDL backend: the video layer, the window a screen draws in with its renderer, the window's icon.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace platform {

// Starts SDL's video layer unless it runs; false when it cannot.
bool VideoReady();

// Whether SDL's video runs on a Wayland compositor (SDL's "wayland" driver).
bool VideoOnWayland();

struct RendererChoice {
    SDL_Renderer* renderer = nullptr;
    bool software = false;    // SDL's software renderer: our own limiter paces it
    bool vsyncActive = false; // presents on the vertical retrace
};

// An accelerated renderer (presenting on the retrace when vsync is asked)
// where one is worth having, else SDL's software renderer. False when
// neither can be made.
bool CreateRenderer(SDL_Window* window, bool vsync, RendererChoice& choice);

// The window's icon from an embedded PNG (only its start is known);
// nothing when png is null or cannot be decoded.
void SetWindowIcon(SDL_Window* window, const std::uint8_t* png);

// The part of a texture of tw x th pixels, drawn scaled to dst, that
// reaches into bounds: src, the texture's pixels that reach it, and part,
// where they go in that draw (at most one texture pixel's scaled size beyond
// bounds on each side). False when nothing reaches into bounds.
bool PartInside(int tw, int th, const SDL_Rect& dst, const SDL_Rect& bounds, SDL_Rect& src, SDL_Rect& part);

// The window a screen draws in, its renderer, and where its pixels show.
struct ScreenWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* target = nullptr; // the windowed screen's surface
    bool own = false;              // a window of ours (its cursor hidden), not a foreign one
    bool windowed = false;
    bool software = false;
    bool vsyncActive = false;
    int width = 0, height = 0; // the screen's size, whatever the window's
    // The windowed screen: where its surface shows in the window.
    int areaX = 0, areaY = 0, rightOffset = 0, bottomOffset = 0;
    bool autoStretch = false;
    // The windowed screen drawn straight at the window's size, into area:
    // a surface larger than the window it is shown in (a thumbnail of the
    // desktop), each picture scaled down once, every frame composed of a
    // few thousand pixels.
    bool scaledDown = false;
    SDL_Rect area{};

    // A borderless window of w x h at (x, y) on the whole display (the
    // primary monitor's place), above all others, with its renderer, the
    // cursor hidden; full screen where askFullScreen and something carries
    // out the request. False on failure, SDL's reason kept.
    bool OpenFullScreen(int x, int y, int w, int h, bool askFullScreen, const std::string& title, bool vsync,
                        const std::uint8_t* icon);
    // A w x h surface shown inside the foreign window handle at (x, y), or
    // with autoStretch stretched into the window less the offsets. False on
    // failure, SDL's reason kept.
    bool OpenWindowed(std::uint64_t handle, int x, int y, int w, int h, bool autoStretch, int rightOffset,
                      int bottomOffset, const std::uint8_t* icon);
    // The window (ours destroyed, a foreign one let go), its renderer and surface.
    void Close();

    // Where the windowed screen's surface is shown in the window: its own
    // size, or with auto-stretch the window's less the offsets.
    SDL_Rect ShownArea() const;
    // A box of the surface in the window's pixels, as the stretch of the
    // whole surface would place it; a picture keeps at least one pixel.
    SDL_Rect ScaledDown(int x, int y, int w, int h) const;
    // Copies a texture to dst, turned by angle degrees about its centre.
    void Draw(SDL_Texture* texture, const SDL_Rect& dst, double angle);
    // Copies a texture to dst, unturned: on the software renderer a scaled
    // copy that reaches past what is drawn on is cut to what shows first.
    void Copy(SDL_Texture* texture, const SDL_Rect& dst);
    // The windowed screen's surface stretched into the window's area, presented.
    void StretchIntoWindow();
    // Whether the display is not the window's at the moment (hidden, minimised).
    bool Hidden() const;
};

} // namespace platform
