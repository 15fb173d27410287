// Inside the SDL backend: the software compositor, each frame's changed rectangles composed straight into the window's pixels and sent.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/sdl/sdl_damage.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sdl/sdl_pixels.h"
#include "platform/sdl/sdl_sprites.h"
#include "platform/sdl/sdl_textures.h"
#include "platform/sdl/sdl_window.h"

namespace platform {

// Where no GPU renderer draws (SDL's software renderer), a frame's clear and
// draws are only recorded; at the present, the rectangles whose pixels
// change from the frame on the screen (DamagedRects) are composed from the
// record straight into the window's own pixels (the shared-memory image on
// X11, the DIB section on Windows), and only those are sent to the window
// system. Turned pictures come from a cache of pictures turned ahead.
// Where the window's pixels cannot be had, or a windowed screen is
// stretched into its window, the frame is composed into a texture of the
// screen's size that the renderer stretches into the window.
// A frame's draws by the squares of the screen they reach, each square's in
// the frame's order: a small rectangle is composed from the few draws near
// it instead of a test of every draw of the frame.
class DrawGrid {
public:
    static constexpr int kCell = 64;
    // Rectangles reaching more squares than this go through every draw.
    static constexpr int kMostCells = 4;

    void Build(const std::vector<DrawRecord>& draws, int w, int h);
    // Into near, in order, the draws whose bounds may meet r; false when r
    // reaches too many squares (every draw is then to be looked at).
    bool Gather(const SDL_Rect& r, std::vector<std::size_t>& near) const;

private:
    struct Span {
        int c0, c1, r0, r1;
    };
    bool SpanOf(const SDL_Rect& r, Span& span) const;

    int columns_ = 0, rows_ = 0;
    std::vector<std::size_t> start_;        // where each square's draws begin in draws_ (one more at the end)
    std::vector<std::size_t> fill_;         // while building: where each square's next draw goes
    std::vector<std::uint32_t> draws_;      // the squares' draws, square after square
    std::vector<std::uint32_t> everywhere_; // the draws over more squares than a rectangle gathers
};

class DamageCompositor {
public:
    // A screen opened: on asks for the compositor. The first present sends the whole window.
    void Start(bool on);
    void Stop();
    bool Active() const { return on_; }

    // The frame starts again from this colour inside area (black around
    // it; the draws are cut to it), on a screen of w x h.
    void Clear(SDL_Color colour, const SDL_Rect& area, int w, int h);
    // One draw of the frame; the texture stays alive until the frame is
    // presented or dropped (see Retire). linear: turned bilinear, else nearest.
    void Record(int sprite, const Picture& picture, SDL_Texture* texture, const SDL_Rect& dst, double angle,
                const std::shared_ptr<const TileMap>& tiles, bool linear);
    // The picture's textures, which this frame's draws may still show, are
    // destroyed once it is presented; the picture makes new ones.
    void Retire(Picture& p);
    void RetireAll(SpriteStore& sprites);
    // What the screen shows is no longer known: the next frame is composed whole.
    void ForgetShown() { shown_.cleared = false; }
    // The renderer lost its textures (also those retired).
    void ForgetTextures();

    // The whole of the window's pixels that frames are composed into; false when there are none.
    bool CanvasPixels(ScreenWindow& window, std::uint8_t*& pixels, std::size_t& bytes);
    // Composes the changed rectangles of window's screen and presents them.
    void Present(ScreenWindow& window);
    // Forgets the frame being recorded (also a frame that was not shown).
    void Drop(SDL_Renderer* renderer);

private:
    // Where a frame is composed: the window's pixels, or the texture that is stretched.
    struct Canvas {
        PixelPlane plane;               // the screen's pixels
        int x = 0, y = 0;               // where the screen's corner is in the window
        SDL_Texture* texture = nullptr; // locked, when the frame goes through it
        bool shared = false;            // the shared canvas's pixels
    };
    // Which window, of which size, a shared canvas was made for.
    struct CanvasKey {
        SDL_Window* window = nullptr;
        int w = 0, h = 0;
        bool operator==(const CanvasKey& o) const { return window == o.window && w == o.w && h == o.h; }
    };

    static int WatchExposure(void* self, SDL_Event* e);
    bool TakeCanvas(ScreenWindow& window, Canvas& canvas);
    bool WindowPixels(ScreenWindow& window, PixelPlane& all, bool& shared);
    void Compose(const PixelPlane& plane, const SDL_Rect& r);
    void ComposeDraw(const PixelPlane& plane, const SDL_Rect& r, const DrawRecord& d) const;
    static void BlendByTiles(const PixelPlane& plane, const SDL_Rect& reach, const DrawRecord& d);
    void FillBackground(const PixelPlane& plane, const SDL_Rect& r) const;
    void Send(ScreenWindow& window, const Canvas& canvas, bool whole);
    std::size_t FirstShown(const SDL_Rect& r) const;
    bool Place(DrawRecord& d, const PixelSource& from, bool linear, SDL_Texture* texture);
    void ResetOccurrences(const FrameRecord& f);

    bool on_ = false;
    bool wholePresentDue_ = false;
    bool exposeWatch_ = false;
    int screenW_ = 0, screenH_ = 0;
    FrameRecord frame_; // being recorded
    FrameRecord shown_; // on the screen
    DamageWork damage_;
    std::vector<SDL_Rect> sent_;         // the rectangles sent, in the window's pixels
    std::vector<int> occurrences_;       // of each sprite in the frame being recorded
    std::vector<std::size_t> tiled_;     // the frame's draws that may cover a rectangle: tiled or opaque
    DrawGrid grid_;                      // the frame's draws by where they reach
    std::vector<std::size_t> near_;      // the draws near the rectangle being composed
    std::vector<SDL_Texture*> retired_;  // destroyed after the present
    std::vector<const Picture*> forget_; // pictures whose turns go after the present
    TurnCache turns_;
    SDL_Texture* stretched_ = nullptr;     // the screen's pixels, when they are stretched into the window
    std::unique_ptr<SharedCanvas> shared_; // the window's pixels shared with the window system
    CanvasKey sharedKey_, noSharedKey_;    // what shared_ is for; what has none
    // The pixels the frame on the screen was composed into.
    const void* lastCanvas_ = nullptr;
    int lastW_ = 0, lastH_ = 0;
};

} // namespace platform
