// The SDL screen's texture cache: each picture's texture, its copies at displayed sizes, scaled ahead on another thread.
#include "platform/sdl/sdl_textures.h"

#include "platform/sdl/sdl_workers.h"

#include <cmath>
#include <memory>
#include <utility>

namespace platform {

void TextureCache::SetQuality(int quality)
{
    quality_ = quality;
    const SDL_ScaleMode mode = ScaleMode();
    sprites_.ForEachPicture([mode](Picture& p) {
        if (p.texture) SDL_SetTextureScaleMode(p.texture, mode);
        // Scaled copies were made with the old sampling.
        p.DestroyScaled();
    });
}

void TextureCache::StartScaling(int sprite)
{
    Sprite* found = sprites_.Find(sprite);
    if (!found) return;
    Sprite& s = *found;
    Picture& p = *s.picture;
    if (!window_.software || sprites_.Drawing() || s.width <= 0 || s.height <= 0) return;
    if (static_cast<long>(p.width) * p.height < kLargePixels) return;
    int w = s.width, h = s.height;
    if (window_.scaledDown) {
        const SDL_Rect shown = window_.ScaledDown(0, 0, w, h);
        w = shown.w;
        h = shown.h;
    }
    if ((w == p.width && h == p.height) || !FitsScreen(w, h)) return;
    const auto key = std::make_pair(w, h);
    if (p.scaled.count(key) || p.scaling.count(key)) return;
    if (p.scaled.size() + p.scaling.size() >= kMaxScaledCopies) return;
    if (p.pixels.empty() && !p.origin) return;
    // A copy's texture is all resident once made: made while another
    // picture is scaled, it would be held beside two decoded pictures and
    // the other copy (the room and the backdrop at start-up, the peak of
    // the run).
    if ((!frameShown_ && p.pixels.empty()) || ScalingUnderway()) {
        heldBack_.insert(sprite);
        return;
    }
    void* pixels = nullptr;
    int pitch = 0;
    SDL_Texture* texture = LockedTexture(w, h, pixels, pitch);
    if (!texture) return;
    const bool linear = window_.scaledDown || quality_ == 1;
    const bool mapTiles = MapsTiles(w, h);
    // A picture that can be decoded again hands its pixels (or, when it let
    // them go, the decoding of them) to the scaling, which lets them go as
    // soon as the copy is made.
    std::shared_ptr<Picture> handed;
    if (p.origin) {
        handed = p.Like();
        handed->pixels = std::move(p.pixels);
        p.pixels.clear();
    }
    const Picture* from = handed ? handed.get() : &p;
    std::future<ScaledCopy> copy;
    const bool started = ScaleAhead<ScaledCopy>(
        [handed, from, texture, pixels, pitch, w, h, linear, mapTiles]() mutable {
            if (handed) handed->HavePixels();
            ScaledCopy made = ScaleInto(*from, texture, pixels, pitch, w, h, linear, mapTiles);
            handed.reset();
            return made;
        },
        copy);
    if (started) {
        p.scaling[key] = std::move(copy);
        return;
    }
    // Without a thread the copy is scaled when it is first displayed.
    SDL_DestroyTexture(texture);
    if (handed) p.pixels = std::move(handed->pixels);
}

void TextureCache::FrameShown()
{
    frameShown_ = true;
    if (heldBack_.empty() || ScalingUnderway()) return;
    // The first starts; the others are held back again behind it.
    for (int sprite : std::exchange(heldBack_, {})) StartScaling(sprite);
}

SDL_Texture* TextureCache::TextureFor(Sprite& s, int w, int h, bool linear)
{
    Picture& p = *s.picture;
    const bool native = w == p.width && h == p.height;
    if (native || !window_.software || !FitsScreen(w, h)) {
        if (!p.texture) {
            SDL_Surface* surface = p.HavePixels() ? SurfaceOver(p) : nullptr;
            if (!surface) return nullptr;
            p.texture = MakeTexture(surface);
            SDL_FreeSurface(surface);
            KeepOnlyTextures(p);
        }
        return p.texture;
    }
    const auto key = std::make_pair(w, h);
    auto found = p.scaled.find(key);
    if (found != p.scaled.end()) return found->second;
    ScaledCopy copy;
    auto pending = p.scaling.find(key);
    if (pending != p.scaling.end()) {
        copy = pending->second.get();
        p.scaling.erase(pending);
    } else {
        if (p.scaled.size() >= kMaxScaledCopies) p.DestroyScaled();
        // Scaled here, after the copy being scaled on another thread (and
        // the decoded pixels it holds), not beside it.
        WaitForScalings();
        void* pixels = nullptr;
        int pitch = 0;
        SDL_Texture* texture = p.HavePixels() ? LockedTexture(w, h, pixels, pitch) : nullptr;
        if (texture) copy = ScaleInto(p, texture, pixels, pitch, w, h, linear, MapsTiles(w, h));
    }
    SDL_Texture* texture = Finished(copy);
    if (!texture) return nullptr;
    p.scaled[key] = texture;
    if (copy.tiles) p.scaledTiles[key] = copy.tiles;
    KeepOnlyTextures(p);
    return texture;
}

void TextureCache::KeepOnlyTextures(Picture& p)
{
    // At the desktop's size the room's pictures would otherwise be held twice.
    if (static_cast<long>(p.width) * p.height < kLargePixels) return;
    const Sprite* drawing = sprites_.DrawingOn();
    if (drawing && drawing->picture.get() == &p) return;
    p.LetPixelsGo();
}

SDL_Texture* TextureCache::MakeTexture(SDL_Surface* surface)
{
    // On the software renderer the compositor reads a texture's pixels,
    // which only a streaming texture lends.
    const int access = window_.software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC;
    SDL_Texture* texture = SDL_CreateTexture(window_.renderer, SDL_PIXELFORMAT_BGRA32, access, surface->w, surface->h);
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture, nullptr, surface->pixels, surface->pitch);
    // A picture without any transparency (the night backdrop) is copied
    // rather than blended: the same pixels for less work.
    SDL_SetTextureBlendMode(texture, Opaque(surface) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, ScaleMode());
    return texture;
}

// A streaming texture of w x h for a scaled copy, locked, its pixels written
// straight by the scaling; nullptr on failure.
SDL_Texture* TextureCache::LockedTexture(int w, int h, void*& pixels, int& pitch)
{
    SDL_Texture* texture =
        SDL_CreateTexture(window_.renderer, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (texture && SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    return texture;
}

// The texture of a scaled copy ready to draw, or nullptr (and no texture)
// when the scaling failed.
SDL_Texture* TextureCache::Finished(const ScaledCopy& copy)
{
    if (!copy.texture) return nullptr;
    SDL_UnlockTexture(copy.texture);
    if (!copy.made) {
        SDL_DestroyTexture(copy.texture);
        return nullptr;
    }
    SDL_SetTextureBlendMode(copy.texture, copy.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(copy.texture, ScaleMode());
    return copy.texture;
}

namespace {

constexpr double kTurnPi = 3.14159265358979323846;

} // namespace

namespace {

std::size_t EntryBytes(const TurnedPixels& p)
{
    return p.pixels.size() * 4 + sizeof(TurnedPixels) + 16;
}

} // namespace

TurnCache::Shape& TurnCache::ShapeFor(const Picture* picture, unsigned version, int tw, int th, int w, int h,
                                      bool linear)
{
    for (Shape& s : shapes_) {
        if (s.picture == picture && s.version == version && s.tw == tw && s.th == th && s.w == w && s.h == h &&
            s.linear == linear) {
            return s;
        }
    }
    // Steps of half a pixel at the corners of the box: no pixel a quarter
    // of a pixel from where the exact angle puts it.
    const double reach = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h) / 2.0;
    const auto steps = static_cast<std::size_t>(std::max(64.0, std::ceil(2.0 * kTurnPi * reach * 2.0)));
    shapes_.push_back(Shape{picture, version, tw, th, w, h, linear, {}});
    shapes_.back().turns.resize(steps);
    return shapes_.back();
}

const TurnedPixels* TurnCache::Turned(const Picture* picture, unsigned version, const PixelSource& from, int w, int h,
                                      double angle, bool linear)
{
    Shape& shape = ShapeFor(picture, version, from.w, from.h, w, h, linear);
    const std::size_t steps = shape.turns.size();
    double turns = std::fmod(angle / 360.0, 1.0);
    if (turns < 0) turns += 1.0;
    const std::size_t step = static_cast<std::size_t>(RoundHalfAway(turns * static_cast<double>(steps))) % steps;
    std::unique_ptr<Entry>& entry = shape.turns[step];
    if (!entry) {
        entry = std::make_unique<Entry>();
        TurnPixels(from, w, h, 360.0 * static_cast<double>(step) / static_cast<double>(steps), linear, entry->pixels);
        bytes_ += EntryBytes(entry->pixels);
        entry->used = frame_;
        KeepToBudget();
    }
    entry->used = frame_;
    return entry->pixels.w > 0 ? &entry->pixels : nullptr;
}

void TurnCache::FrameDone()
{
    ++frame_;
}

void TurnCache::KeepToBudget()
{
    if (bytes_ <= kBudgetBytes) return;
    // Whatever the frame before and this one used stays.
    for (Shape& s : shapes_) {
        for (std::unique_ptr<Entry>& e : s.turns) {
            if (!e || e->used + 1 >= frame_) continue;
            bytes_ -= EntryBytes(e->pixels);
            e.reset();
        }
    }
}

void TurnCache::Forget(const Picture* picture)
{
    for (auto it = shapes_.begin(); it != shapes_.end();) {
        if (it->picture != picture) {
            ++it;
            continue;
        }
        for (const std::unique_ptr<Entry>& e : it->turns) {
            if (e) bytes_ -= EntryBytes(e->pixels);
        }
        it = shapes_.erase(it);
    }
}

void TurnCache::Clear()
{
    shapes_.clear();
    bytes_ = 0;
}

} // namespace platform
