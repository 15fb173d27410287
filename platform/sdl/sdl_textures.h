// Inside the SDL backend: the textures that show the sprites' pictures, and their copies scaled to a displayed size.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <set>
#include <memory>
#include <vector>

#include "platform/sdl/sdl_pixels.h"
#include "platform/sdl/sdl_sprites.h"
#include "platform/sdl/sdl_window.h"

namespace platform {

// The software renderer would scale a picture again in every frame it is
// displayed at another size: it gets a copy at each displayed size instead
// (at most kMaxScaledCopies of one picture), scaled on another thread as soon
// as the size is known for a large picture. A copy is only made when it fits
// inside the screen: one larger would mostly hold pixels that never show (a
// room laid out across a window far wider than tall is many times the
// window's height), so the picture's own texture is drawn instead, and the
// renderer scales only what lies inside the screen. An accelerated renderer
// scales as it draws, from the picture's own texture. A large picture lets
// its decoded pixels go once it has a texture.
class TextureCache {
public:
    static constexpr std::size_t kMaxScaledCopies = 16;
    // Pictures at least this large are scaled ahead of their first display,
    // and let their decoded pixels go once the screen has a texture of them.
    static constexpr long kLargePixels = 512L * 512L;
    // Copies at least this large are known tile by tile for the compositor
    // (the room's copies in a small preview too: its wall is copied and its
    // panes left out, and the lights' change is only their tiles).
    static constexpr long kTiledPixels = 64L * 64L;

    TextureCache(const ScreenWindow& window, SpriteStore& sprites) : window_(window), sprites_(sprites) {}

    // Sampling for what is made from now on: 0 nearest, 1 bilinear. The
    // pictures' textures follow; their scaled copies go.
    void SetQuality(int quality);
    int Quality() const { return quality_; }
    // Whether large copies are known tile by tile (for the damage-only drawing).
    void MapLargeCopies(bool on) { mapTiles_ = on; }

    // Starts the copy of the sprite's picture at its displayed size on
    // another thread, for the software renderer and a large picture. A
    // picture still to be decoded waits until the first frame is shown,
    // which has every thread until then; any picture waits while another
    // is being scaled (see ScalingUnderway).
    void StartScaling(int sprite);
    // After a frame was presented: the copies held back start, one at a time.
    void FrameShown();
    // The texture that shows the sprite's picture at w x h: its own, or a
    // copy scaled to that size (bilinear when linear) for the software
    // renderer, waiting for one being scaled. nullptr when it cannot be had.
    SDL_Texture* TextureFor(Sprite& s, int w, int h, bool linear);
    // A large picture the screen has a texture of lets its decoded pixels go
    // (unless they are being drawn on or scaled from).
    void KeepOnlyTextures(Picture& p);

private:
    SDL_ScaleMode ScaleMode() const { return quality_ == 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest; }
    SDL_Texture* MakeTexture(SDL_Surface* surface);
    SDL_Texture* LockedTexture(int w, int h, void*& pixels, int& pitch);
    SDL_Texture* Finished(const ScaledCopy& copy);
    bool MapsTiles(int w, int h) const { return mapTiles_ && static_cast<long>(w) * h >= kTiledPixels; }
    bool FitsScreen(int w, int h) const { return w <= window_.width && h <= window_.height; }

    const ScreenWindow& window_;
    SpriteStore& sprites_;
    int quality_ = 0;
    bool mapTiles_ = false;
    // Whether a frame has been shown yet, and the sprites whose copies are
    // scaled once one has and no other copy is being scaled.
    bool frameShown_ = false;
    std::set<int> heldBack_;
};

// The software compositor's turned pictures: each picture at a displayed
// size turned by an angle, premultiplied, in its tightest box, kept so that
// a frame only blends. Angles are taken in steps small enough that no pixel
// of the picture moves by more than a quarter of a pixel from where the
// exact angle puts it (the flakes turn by a fraction of a degree a frame,
// and each step serves several frames and every flake of that size): all
// the turns of the scene's flakes come to about 2.5 MB. Held to kBudgetBytes:
// beyond it, what the frame before did not use goes.
class TurnCache {
public:
    static constexpr std::size_t kBudgetBytes = std::size_t{4} << 20;

    // from (the picture's pixels at tw x th, straight alpha) drawn at w x h
    // and turned by angle degrees; nullptr when nothing of it shows.
    const TurnedPixels* Turned(const Picture* picture, unsigned version, const PixelSource& from, int w, int h,
                               double angle, bool linear);
    // A frame has been composed.
    void FrameDone();
    // The picture's turns go (it changed, or goes).
    void Forget(const Picture* picture);
    void Clear();
    std::size_t Bytes() const { return bytes_; }

private:
    struct Entry {
        TurnedPixels pixels;
        std::uint64_t used = 0;
    };
    // One picture at one size: its turns by step.
    struct Shape {
        const Picture* picture;
        unsigned version;
        int tw, th, w, h;
        bool linear;
        std::vector<std::unique_ptr<Entry>> turns;
    };
    Shape& ShapeFor(const Picture* picture, unsigned version, int tw, int th, int w, int h, bool linear);
    void KeepToBudget();

    std::vector<Shape> shapes_;
    std::size_t bytes_ = 0;
    std::uint64_t frame_ = 1;
};

} // namespace platform
