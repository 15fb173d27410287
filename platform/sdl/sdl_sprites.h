// Inside the SDL backend: sprites as decoded pixels shared copy-on-write, and drawing onto them.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/decoders.h"
#include "platform/screen.h"
#include "platform/sdl/sdl_damage.h"

namespace platform {

class DecodeAhead;

// A copy of a picture at another size, scaled into the pixels of a streaming
// texture, which stays locked until the copy is taken on the renderer's thread.
struct ScaledCopy {
    SDL_Texture* texture = nullptr;
    bool made = false;
    bool opaque = false;                  // every pixel
    std::shared_ptr<const TileMap> tiles; // when they were asked for
};

// What has been drawn onto a picture since it was decoded: the smallest box
// holding every drawing, with its pixels and which of them were drawn, so
// that pixels let go can be decoded again as they were.
struct Drawn {
    SDL_Rect box{0, 0, 0, 0};
    std::vector<std::uint8_t> pixels; // blue, green, red, alpha; box.w x box.h
    std::vector<std::uint8_t> marks;  // 1 for each pixel drawn

    // Makes the box hold r; nothing is drawn in what it gains.
    void Hold(const SDL_Rect& r);
    // A pixel drawn at (x, y), inside the box.
    void Put(int x, int y, const std::uint8_t* bgra);
    // Draws again onto the pixels of a picture width pixels wide.
    void Over(PixelBytes& onto, int width) const;
};

// Decoded pixels with the textures made from them. Sprites loaded from the
// same read-only picture share one (and so one texture and one set of scaled
// copies) until one of them is drawn on.
struct Picture {
    int width = 0;
    int height = 0;
    PixelBytes pixels;                    // blue, green, red, alpha; straight alpha; top-down
    const std::uint8_t* source = nullptr; // the read-only picture it was decoded from, until edited
    // The read-only picture it was decoded from, edited or not, and what was
    // drawn onto it since: a large picture lets its pixels go once the screen
    // has a texture of it, and decodes them again when they are needed.
    const std::uint8_t* origin = nullptr;
    Drawn drawn;
    unsigned version = 0; // counts the drawings onto the pixels
    SDL_Texture* texture = nullptr;
    // For the software renderer: copies already scaled to a displayed size,
    // so that a frame only blends.
    std::map<std::pair<int, int>, SDL_Texture*> scaled;
    // What the damage-only drawing knows of each scaled copy's pixels.
    std::map<std::pair<int, int>, std::shared_ptr<const TileMap>> scaledTiles;
    // Large copies being scaled on another thread since the sprite was zoomed
    // (declared after pixels, so a picture waits for them before it goes).
    std::map<std::pair<int, int>, std::future<ScaledCopy>> scaling;

    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { DestroyTextures(); }

    // Waits for the copies being scaled and frees every scaled copy.
    void DestroyScaled();
    void DestroyTextures();
    // Textures the renderer already destroyed (renderer gone or reset).
    void ForgetTextures();
    // A picture of the same size, origin and drawing, without pixels or textures.
    std::shared_ptr<Picture> Like() const;
    // A pixel drawn at (x, y), onto the pixels if they are decoded and into
    // what is kept of the drawing.
    void Put(int x, int y, const std::uint8_t* bgra);
    // Lets the pixels go if they can be decoded again.
    void LetPixelsGo();
    // The pixels, decoded again (with what was drawn) if they were let go;
    // false when they cannot be had.
    bool HavePixels();
    // The picture scaled to the size of to, into its pixels, bilinear or
    // nearest. Reads only the picture's pixels, so it may run on another thread.
    bool StretchInto(SDL_Surface* to, bool linear) const;
    // The picture scaled to w x h as a new surface; nullptr on failure.
    SDL_Surface* Stretched(int w, int h, bool linear) const;
};

struct Sprite {
    std::shared_ptr<Picture> picture;
    int width = 0; // displayed size
    int height = 0;
    double angle = 0.0; // degrees clockwise, kept in [0, 360)
};

// A surface over the picture's own pixels (no copy); nullptr on failure.
SDL_Surface* SurfaceOver(Picture& p);
// Whether every pixel of a 32-bit surface with alpha in the top byte is opaque.
bool Opaque(const SDL_Surface* surface);
// The picture scaled to w x h into a locked texture's pixels, with the
// tiles of the copy when mapTiles is set. May run on another thread.
ScaledCopy ScaleInto(const Picture& p, SDL_Texture* texture, void* pixels, int pitch, int w, int h, bool linear,
                     bool mapTiles);
// A decoded image as the picture's one top-down block of rows 4 x width bytes apart.
bool TakePixels(DecodedImage& image, Picture& p);

// The sprites under their numbers, and the sprite being drawn on.
class SpriteStore {
public:
    SpriteStore() = default;
    // index_ points into sprites_: a copy would point into another's.
    SpriteStore(const SpriteStore&) = delete;
    SpriteStore& operator=(const SpriteStore&) = delete;

    // The pictures that stay unchanged for the whole run: one decode of
    // any of them serves every sprite loaded from it.
    // Of them, the later ones are only measured when loaded; their pixels are
    // decoded when first needed, as pixels let go are.
    void SetSharedPictures(const std::vector<const std::uint8_t*>& pictures,
                           const std::vector<const std::uint8_t*>& later = {});

    Sprite* Find(int sprite);
    // Decodes png (or takes its decode made ahead) under the number.
    bool Load(int sprite, const std::uint8_t* png, DecodeAhead& ahead);
    void Free(int sprite);
    void Clear();
    template <typename Each>
    void ForEachPicture(Each each)
    {
        for (auto& entry : sprites_) each(*entry.second.picture);
    }

    // Gives the sprite pixels of its own to draw on; nullptr for no sprite.
    Sprite* StartDrawing(int sprite);
    // The sprite drawing goes to; nullptr when none.
    Sprite* DrawingOn() { return Find(drawingOn_); }
    bool Drawing() const { return drawingOn_ != 0; }
    int DrawingNumber() const { return drawingOn_; }
    // Whether a sprite still shows the picture decoded from png.
    bool Decoded(const std::uint8_t* png) const;
    // Ends the drawing; the picture that was drawn on, or nullptr.
    Picture* StopDrawing();

    // Onto the pixels of the sprite being drawn on, clipped to them.
    void Box(int x, int y, int w, int h, Rgb colour);
    void Text(TTF_Font* font, int x, int y, const std::string& text, Rgb front, Rgb back);

private:
    // Sprites numbered below this are found by their number in index_ (a
    // frame looks sprites up hundreds of times), the others in sprites_.
    static constexpr int kIndexed = 1024;
    void Index(int sprite, Sprite* s);

    std::unordered_map<int, Sprite> sprites_; // their elements stay where they are until erased
    std::vector<Sprite*> index_;
    std::set<const std::uint8_t*> shared_;
    std::set<const std::uint8_t*> later_;
    std::unordered_map<const std::uint8_t*, std::weak_ptr<Picture>> decoded_;
    std::set<const std::uint8_t*> undecodable_; // already reported
    int drawingOn_ = 0;
};

} // namespace platform
