// The SDL screen's sprites: decoded pixels shared between sprites until one is drawn on, boxes and text drawn onto them.
#include "platform/sdl/sdl_sprites.h"

#include "platform/log.h"
#include "platform/sdl/sdl_workers.h"

#include <algorithm>
#include <cstring>

namespace platform {

void Drawn::Hold(const SDL_Rect& r)
{
    if (r.w <= 0 || r.h <= 0) return;
    SDL_Rect grown = r;
    if (box.w > 0 && box.h > 0) SDL_UnionRect(&box, &r, &grown);
    if (SDL_RectEquals(&grown, &box)) return;
    std::vector<std::uint8_t> grownPixels(static_cast<std::size_t>(grown.w) * grown.h * 4, 0);
    std::vector<std::uint8_t> grownMarks(static_cast<std::size_t>(grown.w) * grown.h, 0);
    for (int y = 0; y < box.h; ++y) {
        const std::size_t from = static_cast<std::size_t>(y) * box.w;
        const std::size_t to = static_cast<std::size_t>(y + box.y - grown.y) * grown.w + (box.x - grown.x);
        std::memcpy(&grownPixels[to * 4], &pixels[from * 4], static_cast<std::size_t>(box.w) * 4);
        std::memcpy(&grownMarks[to], &marks[from], static_cast<std::size_t>(box.w));
    }
    box = grown;
    pixels = std::move(grownPixels);
    marks = std::move(grownMarks);
}

void Drawn::Put(int x, int y, const std::uint8_t* bgra)
{
    const std::size_t i = static_cast<std::size_t>(y - box.y) * box.w + (x - box.x);
    std::memcpy(&pixels[i * 4], bgra, 4);
    marks[i] = 1;
}

void Drawn::Over(PixelBytes& onto, int width) const
{
    for (int y = 0; y < box.h; ++y) {
        for (int x = 0; x < box.w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * box.w + x;
            if (!marks[i]) continue;
            const std::size_t at = (static_cast<std::size_t>(box.y + y) * width + box.x + x) * 4;
            std::memcpy(&onto[at], &pixels[i * 4], 4);
        }
    }
}

std::shared_ptr<Picture> Picture::Like() const
{
    auto like = std::make_shared<Picture>();
    like->width = width;
    like->height = height;
    like->origin = origin;
    like->drawn = drawn;
    return like;
}

void Picture::Put(int x, int y, const std::uint8_t* bgra)
{
    if (!pixels.empty()) std::memcpy(&pixels[(static_cast<std::size_t>(y) * width + x) * 4], bgra, 4);
    drawn.Put(x, y, bgra);
}

void Picture::LetPixelsGo()
{
    if (!origin || !scaling.empty()) return;
    PixelBytes().swap(pixels);
}

bool Picture::HavePixels()
{
    if (!pixels.empty() || width <= 0 || height <= 0) return !pixels.empty();
    DecodedImage image;
    Picture again;
    if (!origin || !LoadPicturePixels(origin, image) || !TakePixels(image, again) || again.width != width ||
        again.height != height) {
        if (image.failure == LoadFailure::OutOfMemory)
            Log("a picture let go cannot be decoded again: out of memory");
        else
            Log("a picture let go cannot be decoded again");
        return false;
    }
    pixels = std::move(again.pixels);
    drawn.Over(pixels, width);
    return true;
}

void Picture::DestroyScaled()
{
    for (auto& entry : scaled) SDL_DestroyTexture(entry.second);
    scaled.clear();
    scaledTiles.clear();
    for (auto& entry : scaling) {
        const ScaledCopy copy = entry.second.get();
        if (copy.texture) SDL_DestroyTexture(copy.texture);
    }
    scaling.clear();
}

void Picture::DestroyTextures()
{
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
    DestroyScaled();
}

void Picture::ForgetTextures()
{
    texture = nullptr;
    scaled.clear();
    scaledTiles.clear();
    // The textures being scaled into went with the others.
    for (auto& entry : scaling) entry.second.wait();
    scaling.clear();
}

namespace {

// The surface from, stretched to w x h, as a new surface; nullptr on failure.
SDL_Surface* StretchedOnce(SDL_Surface* from, int w, int h, bool linear)
{
    SDL_Surface* sized = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_BGRA32);
    if (sized && (linear ? SDL_SoftStretchLinear(from, nullptr, sized, nullptr)
                         : SDL_SoftStretch(from, nullptr, sized, nullptr)) != 0) {
        SDL_FreeSurface(sized);
        sized = nullptr;
    }
    return sized;
}

} // namespace

bool Picture::StretchInto(SDL_Surface* to, bool linear) const
{
    if (!to || to->w <= 0 || to->h <= 0 || pixels.empty()) return false;
    SDL_Surface* current = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels.data()), width, height,
                                                              32, width * 4, SDL_PIXELFORMAT_BGRA32);
    // Bilinear sampling reads two pixels of four across: shrunk much in one
    // step, a picture loses most of its pixels and thin lines break up. Halved
    // first (each halving averages every two by two pixels), it keeps them all.
    while (current && linear && current->w >= 2 * to->w && current->h >= 2 * to->h) {
        SDL_Surface* half = StretchedOnce(current, current->w / 2, current->h / 2, true);
        SDL_FreeSurface(current);
        current = half;
    }
    if (!current) return false;
    const bool done = (linear ? SDL_SoftStretchLinear(current, nullptr, to, nullptr)
                              : SDL_SoftStretch(current, nullptr, to, nullptr)) == 0;
    SDL_FreeSurface(current);
    return done;
}

SDL_Surface* Picture::Stretched(int w, int h, bool linear) const
{
    SDL_Surface* sized = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_BGRA32);
    if (sized && !StretchInto(sized, linear)) {
        SDL_FreeSurface(sized);
        sized = nullptr;
    }
    return sized;
}

bool Opaque(const SDL_Surface* surface)
{
    for (int y = 0; y < surface->h; ++y) {
        const auto* row =
            static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch;
        for (int x = 0; x < surface->w; ++x)
            if (row[x * 4 + 3] != 255) return false;
    }
    return true;
}

ScaledCopy ScaleInto(const Picture& p, SDL_Texture* texture, void* pixels, int pitch, int w, int h, bool linear,
                     bool mapTiles)
{
    ScaledCopy copy;
    copy.texture = texture;
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, SDL_PIXELFORMAT_BGRA32);
    copy.made = to && p.StretchInto(to, linear);
    if (copy.made) {
        if (mapTiles) {
            copy.tiles = MapTiles(to);
            copy.opaque = copy.tiles && copy.tiles->opaque;
        } else {
            copy.opaque = Opaque(to);
        }
    }
    if (to) SDL_FreeSurface(to);
    return copy;
}

SDL_Surface* SurfaceOver(Picture& p)
{
    return SDL_CreateRGBSurfaceWithFormatFrom(p.pixels.data(), p.width, p.height, 32, p.width * 4,
                                              SDL_PIXELFORMAT_BGRA32);
}

bool TakePixels(DecodedImage& image, Picture& p)
{
    if (image.width <= 0 || image.height <= 0) return false;
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    const std::size_t pitch = image.pitch > 0 ? static_cast<std::size_t>(image.pitch) : row;
    if (pitch < row || image.pixels.size() < pitch * (image.height - 1) + row) return false;
    p.width = image.width;
    p.height = image.height;
    if (!image.bottomUp && pitch == row) {
        image.pixels.resize(row * image.height);
        p.pixels = std::move(image.pixels);
        return true;
    }
    p.pixels.resize(row * image.height);
    for (int y = 0; y < image.height; ++y) {
        const int from = image.bottomUp ? image.height - 1 - y : y;
        std::memcpy(&p.pixels[row * y], &image.pixels[pitch * from], row);
    }
    return true;
}

void SpriteStore::SetSharedPictures(const std::vector<const std::uint8_t*>& pictures,
                                    const std::vector<const std::uint8_t*>& later)
{
    shared_.clear();
    later_.clear();
    for (const std::uint8_t* png : pictures) {
        if (png) shared_.insert(png);
    }
    for (const std::uint8_t* png : later) {
        if (png) shared_.insert(png);
        if (png) later_.insert(png);
    }
}

bool SpriteStore::Decoded(const std::uint8_t* png) const
{
    auto known = decoded_.find(png);
    if (known == decoded_.end()) return false;
    const std::shared_ptr<Picture> picture = known->second.lock();
    return picture && picture->source == png;
}

Sprite* SpriteStore::Find(int sprite)
{
    if (sprite >= 0 && sprite < kIndexed) {
        return static_cast<std::size_t>(sprite) < index_.size() ? index_[static_cast<std::size_t>(sprite)] : nullptr;
    }
    auto it = sprites_.find(sprite);
    return it == sprites_.end() ? nullptr : &it->second;
}

void SpriteStore::Index(int sprite, Sprite* s)
{
    if (sprite < 0 || sprite >= kIndexed) return;
    const auto at = static_cast<std::size_t>(sprite);
    if (at >= index_.size()) index_.resize(at + 1, nullptr);
    index_[at] = s;
}

bool SpriteStore::Load(int sprite, const std::uint8_t* png, DecodeAhead& ahead)
{
    Free(sprite);
    if (!png) return false;
    std::shared_ptr<Picture> picture;
    auto known = decoded_.find(png);
    if (known != decoded_.end()) {
        picture = known->second.lock();
        if (picture && picture->source != png) picture.reset();
    }
    if (!picture) {
        DecodedImage image;
        picture = std::make_shared<Picture>();
        bool loaded = false;
        // A later picture is only measured: its pixels are decoded when they
        // are first needed, as pixels let go are.
        const bool measured = later_.count(png) && SpritePixelsSize(png, picture->width, picture->height);
        if (!measured && !ahead.Take(png, loaded, image)) loaded = LoadPicturePixels(png, image);
        if (!measured && (!loaded || !TakePixels(image, *picture))) {
            // Told once for each picture, however many sprites load it.
            if (undecodable_.insert(png).second) {
                Log("the picture of sprite %d cannot be decoded: %s", sprite,
                    loaded ? "its pixels are incomplete" : LoadFailureText(image.failure));
            }
            return false;
        }
        picture->origin = png;
        if (shared_.count(png)) {
            picture->source = png;
            decoded_[png] = picture;
        }
    }
    Sprite s;
    s.picture = picture;
    s.width = picture->width;
    s.height = picture->height;
    Sprite& kept = sprites_[sprite];
    kept = std::move(s);
    Index(sprite, &kept);
    return true;
}

void SpriteStore::Free(int sprite)
{
    if (!Find(sprite)) return;
    if (drawingOn_ == sprite) drawingOn_ = 0;
    Index(sprite, nullptr);
    sprites_.erase(sprite);
}

void SpriteStore::Clear()
{
    index_.clear();
    sprites_.clear();
    drawingOn_ = 0;
}

Sprite* SpriteStore::StartDrawing(int sprite)
{
    StopDrawing();
    Sprite* s = Find(sprite);
    if (!s) return nullptr;
    // Drawing goes into this sprite's own pixels, never into a picture
    // another sprite (or a later load of the same picture) still shows.
    // Pixels let go are drawn on when they are decoded again.
    if (s->picture->pixels.empty() && !s->picture->origin) return nullptr;
    if (s->picture.use_count() > 1) {
        auto own = s->picture->Like();
        own->pixels = s->picture->pixels;
        s->picture = std::move(own);
    } else if (s->picture->source) {
        decoded_.erase(s->picture->source);
        s->picture->source = nullptr;
    }
    // No copy may be scaled from these pixels while they change.
    s->picture->DestroyScaled();
    drawingOn_ = sprite;
    return s;
}

Picture* SpriteStore::StopDrawing()
{
    Sprite* s = Find(drawingOn_);
    drawingOn_ = 0;
    return s ? s->picture.get() : nullptr;
}

void SpriteStore::Box(int x, int y, int w, int h, Rgb colour)
{
    Sprite* sprite = DrawingOn();
    if (!sprite) return;
    Picture* s = sprite->picture.get();
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(s->width, x + w), y1 = std::min(s->height, y + h);
    s->drawn.Hold(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
    const std::uint8_t bgra[4] = {colour.b, colour.g, colour.r, 255};
    for (int ty = y0; ty < y1; ++ty) {
        for (int tx = x0; tx < x1; ++tx) s->Put(tx, ty, bgra);
    }
}

void SpriteStore::Text(TTF_Font* font, int x, int y, const std::string& text, Rgb front, Rgb back)
{
    Sprite* sprite = DrawingOn();
    if (!sprite || !font || text.empty()) return;
    Picture* s = sprite->picture.get();
    SDL_Surface* shaded = TTF_RenderUTF8_Shaded(font, text.c_str(), SDL_Color{front.r, front.g, front.b, 255},
                                                SDL_Color{back.r, back.g, back.b, 255});
    if (!shaded) return;
    SDL_Surface* box = SDL_ConvertSurfaceFormat(shaded, SDL_PIXELFORMAT_BGRA32, 0);
    SDL_FreeSurface(shaded);
    if (!box) return;
    SDL_LockSurface(box);
    SDL_Rect onto{x, y, box->w, box->h};
    const SDL_Rect whole{0, 0, s->width, s->height};
    if (SDL_IntersectRect(&onto, &whole, &onto)) s->drawn.Hold(onto);
    for (int row = 0; row < box->h; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= s->height) continue;
        const auto* from = static_cast<const std::uint8_t*>(box->pixels) + row * box->pitch;
        for (int col = 0; col < box->w; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= s->width) continue;
            const std::uint8_t bgra[4] = {from[col * 4 + 0], from[col * 4 + 1], from[col * 4 + 2], 255}; // opaque
            s->Put(tx, ty, bgra);
        }
    }
    SDL_UnlockSurface(box);
    SDL_FreeSurface(box);
}

} // namespace platform
