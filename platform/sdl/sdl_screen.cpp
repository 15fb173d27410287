// The screen facility over SDL2: screens, sprites as textures, drawing onto sprites.
//
// Provides: a full-screen screen of the desktop's size (always on top, cursor
// hidden) with an accelerated renderer presenting on the vertical retrace, or
// the software renderer with our own frame limiter; a windowed screen drawn
// into a surface of its own size and stretched into a foreign X11 window at
// every flip; sprites kept as textures (and their decoded pixels while they
// are needed), zoomed, rotated (set or added) and blended by their straight
// alpha, sampled nearest or bilinear; boxes and text drawn onto a sprite's
// own pixels.
// Leaves out: more than one screen at a time, sprite copies, screen modes
// other than the desktop's own, joysticks.
//
// Its pieces: sdl_window (video layer, renderer, icon), sdl_sprites (the
// sprite store), sdl_workers (decoding and scaling on other threads),
// sdl_pacing (frame pacing), sdl_input (the events), sdl_native (what the
// system beneath SDL provides).
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/backends.h"
#include "platform/large_blocks.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/still_picture.h"
#include "platform/termination.h"
#include "platform/sdl/sdl_damage.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sdl/sdl_pacing.h"
#include "platform/sdl/sdl_sprites.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_workers.h"

namespace platform {

namespace {

constexpr std::size_t kMaxScaledCopies = 16;
// Pictures at least this large are scaled ahead of their first display.
constexpr long kScaleAheadPixels = 512L * 512L;

// HV_FULL_REDRAW=1 composes and presents every frame whole, as the reference
// for the damage-only drawing.
bool FullRedrawAsked()
{
    const char* value = std::getenv("HV_FULL_REDRAW");
    return value && *value && std::strcmp(value, "0") != 0;
}

class SdlScreen final : public Screen {
public:
    void UseArt(const ScreenArt& art)
    {
        art_ = art;
        sprites_.SetSharedPictures(art.pictures, art.later);
        if (art.decodeAtOnce) DecodePicturesAhead();
    }

    int OpenScreen(int w, int h, int depth, const std::string& title, bool vsync, int refreshRate) override
    {
        (void)depth;  // the desktop's own mode is kept
        CloseWindow();
        if (w <= 0 || h <= 0 || !VideoReady()) return 0;
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        DecodePicturesAhead();
        Uint32 flags = SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_BORDERLESS;
        if (FullScreenHonoured()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(title.c_str(), 0, 0, w, h, flags);
        if (!window_) return Failed("the screen cannot open");
        ownWindow_ = true;
        SetWindowIcon(window_, art_.icon);
        if (!UseRenderer(vsync)) return Failed("the screen cannot open");
        width_ = w;
        height_ = h;
        windowed_ = false;
        SDL_ShowCursor(SDL_DISABLE);
        EndWhenDisplayGoes();
        pacer_.Start(vsyncActive_, refreshRate);
        StartComposing();
        WarmWindowPixels();
        PrepareTextureBlocks();
        return 1;
    }

    int OpenWindowedScreen(std::uint64_t windowHandle, int x, int y, int w, int h, bool autoStretch, int rightOffset,
                           int bottomOffset) override
    {
        // Before the close below, which drains SDL's events.
        PrepareForeignWindow();
        CloseWindow();
        if (windowHandle == 0 || w <= 0 || h <= 0 || !VideoReady()) return 0;
        DecodePicturesAhead();
        window_ = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<std::uintptr_t>(windowHandle)));
        if (!window_) return Failed("the preview's screen cannot open");
        ownWindow_ = false;
        WatchForeignWindow(window_);
        SetWindowIcon(window_, art_.icon);
        if (!UseRenderer(true)) return Failed("the preview's screen cannot open");
        width_ = w;
        height_ = h;
        windowed_ = true;
        areaX_ = x;
        areaY_ = y;
        autoStretch_ = autoStretch;
        rightOffset_ = rightOffset;
        bottomOffset_ = bottomOffset;
        pacer_.Reset();
        EndWhenDisplayGoes();
        pacer_.Start(vsyncActive_, 0);
        // A surface larger than the window it is shown in (a thumbnail of
        // the desktop) is drawn straight at the window's size: each picture
        // scaled down once, every frame composed of a few thousand pixels.
        area_ = ShownArea();
        scaledDown_ = software_ && autoStretch_ && (area_.w < w || area_.h < h);
        if (scaledDown_) return 1;
        // In the window's own pixel format, the stretch at every flip reads
        // the surface directly instead of converting all of it first.
        Uint32 format = SDL_GetWindowPixelFormat(window_);
        if (format == SDL_PIXELFORMAT_UNKNOWN || SDL_BYTESPERPIXEL(format) != 4) format = SDL_PIXELFORMAT_ARGB8888;
        target_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!target_ || SDL_SetRenderTarget(renderer_, target_) != 0) {
            return Failed("the preview's screen cannot open");
        }
        SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
        // Every frame starts from an opaque clear, so the surface is opaque:
        // stretched as a copy it gives the pixels a blend would, for less work.
        SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
        StartComposing();
        return 1;
    }

    void MakeScreenTopmost() override
    {
        if (!window_) return;
        SDL_SetWindowAlwaysOnTop(window_, SDL_TRUE);
        KeepAboveOthers(window_);
    }

    void CloseScreen() override
    {
        decodeAhead_.Join();
        CloseWindow();
    }

    // The window, its renderer and the textures go; pictures being decoded
    // ahead for the next screen go on.
    void CloseWindow()
    {
        WindowPixelsWarm();
        blankDue_ = false;
        if (std::exchange(blocksPrepared_, false)) LetReadyBlocksGo();
        StopComposing();
        sprites_.ForEachPicture([](Picture& p) { p.DestroyTextures(); });
        if (target_) SDL_DestroyTexture(target_);
        target_ = nullptr;
        if (renderer_) SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        if (window_) {
            SDL_DestroyWindow(window_);
            if (ownWindow_) SDL_ShowCursor(SDL_ENABLE);
        }
        window_ = nullptr;
        ownWindow_ = false;
        windowed_ = false;
        software_ = false;
        scaledDown_ = false;
        width_ = height_ = 0;
        Gatherer().Drain();
    }

    void ClearScreen(Rgb colour) override
    {
        if (!renderer_) return;
        WindowPixelsWarm();
        if (scaledDown_) {
            // The frame's draws are mapped into the area the window has now.
            area_ = ShownArea();
            SDL_RenderSetClipRect(renderer_, nullptr);
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            SDL_RenderSetClipRect(renderer_, &area_);
            SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, 255);
            SDL_RenderFillRect(renderer_, &area_);
            return;
        }
        if (damageOnly_) {
            // The frame starts again from this colour.
            frame_.cleared = true;
            frame_.clear = SDL_Color{colour.r, colour.g, colour.b, 255};
            frame_.draws.clear();
            occurrences_.clear();
            return;
        }
        SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, 255);
        SDL_RenderClear(renderer_);
    }

    void FlipBuffers() override
    {
        Gatherer().Drain();
        if (!renderer_) return;
        WindowPixelsWarm();
        if (Gatherer().renderDeviceReset) {
            // The renderer lost its textures; the sprites keep their pixels
            // and are uploaded again when next displayed.
            sprites_.ForEachPicture([](Picture& p) { p.ForgetTextures(); });
            Gatherer().renderDeviceReset = false;
            retired_.clear();
            shown_ = FrameRecord{};
            frame_.draws.clear();
        }
        if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) {
            // The display is not ours at the moment: draw nothing and wait a little.
            SDL_Delay(10);
            pacer_.SkipFrame();
            DropFrame();
            return;
        }
        pacer_.HoldFrame();
        if (PictureHeld()) {
            pacer_.SkipFrame();
            DropFrame();
            return;
        }
        if (scaledDown_) {
            SDL_RenderPresent(renderer_);
        } else if (damageOnly_) {
            PresentChanges();
        } else if (windowed_) {
            StretchIntoWindow();
        } else {
            SDL_RenderPresent(renderer_);
        }
        pacer_.CheckVsyncHolds();
        blankDue_ = false;
        if (!frameShown_) {
            frameShown_ = true;
            for (int sprite : std::exchange(scalingAfterFirstFrame_, {})) StartScaling(sprite);
        }
        if (std::exchange(blocksPrepared_, false)) LetReadyBlocksGo();
    }

    void SetFrameRate(int framesPerSecond) override { pacer_.SetFrameRate(framesPerSecond); }

    void SpriteQuality(int quality) override
    {
        quality_ = quality;
        RetireTexturesInUse();
        shown_ = FrameRecord{};
        const SDL_ScaleMode mode = ScaleMode();
        sprites_.ForEachPicture([mode](Picture& p) {
            if (p.texture) SDL_SetTextureScaleMode(p.texture, mode);
            // Scaled copies were made with the old sampling.
            p.DestroyScaled();
        });
    }

    int LoadSprite(int sprite, const std::uint8_t* png) override
    {
        // A picture freed and another made in its place could look unchanged.
        RetireTexturesInUse();
        shown_ = FrameRecord{};
        return sprites_.Load(sprite, png, decodeAhead_) ? 1 : 0;
    }

    int SpriteWidth(int sprite) override
    {
        Sprite* s = sprites_.Find(sprite);
        return s ? s->width : 0;
    }

    int SpriteHeight(int sprite) override
    {
        Sprite* s = sprites_.Find(sprite);
        return s ? s->height : 0;
    }

    void ZoomSprite(int sprite, int w, int h) override
    {
        Sprite* s = sprites_.Find(sprite);
        if (!s) return;
        s->width = std::max(0, w);
        s->height = std::max(0, h);
        StartScaling(sprite);
    }

    void RotateSprite(int sprite, float angle, int mode) override
    {
        Sprite* s = sprites_.Find(sprite);
        if (!s) return;
        double a = mode == kRotateAbsolute ? angle : s->angle + angle;
        // Kept in one turn so that an angle added to for hours stays precise.
        a = std::fmod(a, 360.0);
        if (a < 0) a += 360.0;
        s->angle = a;
    }

    void DisplaySprite(int sprite, int x, int y) override
    {
        Sprite* s = sprites_.Find(sprite);
        if (!renderer_ || !s || s->width <= 0 || s->height <= 0) return;
        // Skipped when wholly outside the screen, whatever its rotation.
        const int reach = (std::max(s->width, s->height) + 1) / 2;
        if (x + s->width + reach <= 0 || y + s->height + reach <= 0 || x - reach >= width_ || y - reach >= height_) {
            return;
        }
        if (scaledDown_) {
            const SDL_Rect dst = ScaledDown(x, y, s->width, s->height);
            if (SDL_Texture* texture = TextureFor(*s, dst.w, dst.h, true)) Draw(texture, dst, s->angle);
            return;
        }
        SDL_Texture* texture = TextureFor(*s, s->width, s->height, quality_ == 1);
        if (!texture) return;
        SDL_Rect dst{x, y, s->width, s->height};
        if (damageOnly_) {
            DrawRecord d;
            d.sprite = sprite;
            d.occurrence = occurrences_[sprite]++;
            d.picture = s->picture.get();
            d.version = s->picture->version;
            d.texture = texture;
            d.dst = dst;
            d.angle = s->angle;
            d.bounds = DrawBounds(dst, s->angle, width_, height_);
            auto tiles = s->picture->scaledTiles.find({s->width, s->height});
            if (tiles != s->picture->scaledTiles.end()) d.tiles = tiles->second;
            frame_.draws.push_back(d);
            return;
        }
        Draw(texture, dst, s->angle);
    }

    void Draw(SDL_Texture* texture, const SDL_Rect& dst, double angle)
    {
        WindowPixelsWarm();
        if (angle == 0.0) {
            SDL_RenderCopy(renderer_, texture, nullptr, &dst);
        } else {
            // A turned picture leaves corners of its box uncovered: they must blend.
            SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
            SDL_GetTextureBlendMode(texture, &mode);
            if (mode != SDL_BLENDMODE_BLEND) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_RenderCopyEx(renderer_, texture, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE);
            if (mode != SDL_BLENDMODE_BLEND) SDL_SetTextureBlendMode(texture, mode);
        }
    }

    int StartDrawing(int sprite) override
    {
        // The drawing frees the scaled copies, which this frame's draws may still show.
        if (Sprite* s = sprites_.Find(sprite)) Retire(*s->picture);
        return sprites_.StartDrawing(sprite) ? 1 : 0;
    }

    void StopDrawing() override
    {
        const int sprite = sprites_.DrawingNumber();
        Sprite* s = sprites_.DrawingOn();
        Picture* p = sprites_.StopDrawing();
        if (!s || !p) return;
        ++p->version;
        if (damageOnly_) {
            // This frame's draws still show the pixels as they were: their
            // textures go when the frame has been presented, and new ones
            // are made from the edited pixels.
            Retire(*p);
            p->DestroyScaled();
        } else {
            // The edited pixels replace the texture and every scaled copy.
            if (p->texture && p->HavePixels()) {
                SDL_UpdateTexture(p->texture, nullptr, p->pixels.data(), p->width * 4);
            }
            p->DestroyScaled();
            if (p->texture && !software_) KeepOnlyTextures(*p);
        }
        // The copy at the sprite's size is made again from now on.
        StartScaling(sprite);
    }

    void DrawingFont(int font) override { font_ = font; }

    int TextWidth(const std::string& text) override
    {
        TTF_Font* font = FontObject(font_);
        int w = 0, h = 0;
        if (!font || text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
        return w;
    }

    void DrawText(int x, int y, const std::string& text, Rgb front, Rgb back) override
    {
        sprites_.Text(FontObject(font_), x, y, text, front, back);
    }

    void Box(int x, int y, int w, int h, Rgb colour) override { sprites_.Box(x, y, w, h, colour); }

    void Release()
    {
        CloseScreen();
        sprites_.Clear();
        pacer_.Reset();
        quality_ = 0;
    }

private:
    // Reports why the screen did not open (with SDL's reason), closes what
    // was made, and gives OpenScreen's answer.
    int Failed(const char* what)
    {
        Log("%s: %s", what, SDL_GetError());
        CloseScreen();
        return 0;
    }

    // Damage-only drawing where the pixels stay between frames: SDL's
    // software renderer, into the window's own surface or the windowed
    // screen's texture.
    void StartComposing()
    {
        damageOnly_ = software_ && !FullRedrawAsked();
        frame_ = FrameRecord{};
        shown_ = FrameRecord{};
        occurrences_.clear();
        wholePresentDue_ = true;
        if (damageOnly_ && !exposeWatch_) {
            SDL_AddEventWatch(&SdlScreen::WatchExposure, this);
            exposeWatch_ = true;
        }
    }

    void StopComposing()
    {
        if (exposeWatch_) SDL_DelEventWatch(&SdlScreen::WatchExposure, this);
        exposeWatch_ = false;
        damageOnly_ = false;
        frame_ = FrameRecord{};
        shown_ = FrameRecord{};
        for (SDL_Texture* t : retired_) SDL_DestroyTexture(t);
        retired_.clear();
    }

    // The window system lost what the window showed: the next present sends it whole.
    static int WatchExposure(void* self, SDL_Event* e)
    {
        if (e->type == SDL_WINDOWEVENT) {
            switch (e->window.event) {
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
                static_cast<SdlScreen*>(self)->wholePresentDue_ = true;
                break;
            default:
                break;
            }
        }
        return 0;
    }

    // Textures the recorded draws may still show go once the frame is presented.
    void Retire(Picture& p)
    {
        if (!damageOnly_) return;
        if (p.texture) retired_.push_back(p.texture);
        for (auto& entry : p.scaled) retired_.push_back(entry.second);
        p.texture = nullptr;
        p.scaled.clear();
        p.scaledTiles.clear();
    }

    void RetireTexturesInUse()
    {
        sprites_.ForEachPicture([this](Picture& p) { Retire(p); });
    }

    // Composes again the rectangles whose pixels change from the frame on
    // the screen to this one, each from the clear colour and every draw of
    // this frame that reaches into it, in order, and presents those.
    void PresentChanges()
    {
        std::vector<SDL_Rect> rects = DamagedRects(shown_, frame_, width_, height_);
        // After an exposure or a change of size the pixels kept may be gone.
        if (wholePresentDue_) rects = {SDL_Rect{0, 0, width_, height_}};
        std::vector<std::size_t> tiled;
        for (std::size_t j = 0; j < frame_.draws.size(); ++j) {
            if (Tiled(frame_.draws[j])) tiled.push_back(j);
        }
        for (const SDL_Rect& r : rects) {
            SDL_RenderSetClipRect(renderer_, &r);
            // The clear colour shows only where no opaque picture covers it.
            SDL_SetRenderDrawColor(renderer_, frame_.clear.r, frame_.clear.g, frame_.clear.b, 255);
            if (frame_.cleared && !Covered(r, tiled, 0)) SDL_RenderFillRect(renderer_, &r);
            for (std::size_t k = 0; k < frame_.draws.size(); ++k) {
                const DrawRecord& d = frame_.draws[k];
                SDL_Rect reach{0, 0, 0, 0};
                if (!SDL_IntersectRect(&d.bounds, &r, &reach)) continue;
                // A draw that is wholly transparent here, or that a later
                // opaque draw hides wholly here, changes nothing.
                if (Tiled(d) && Unseen(reach, d)) continue;
                if (!Covered(reach, tiled, k + 1)) Draw(d.texture, d.dst, d.angle);
            }
        }
        SDL_RenderSetClipRect(renderer_, nullptr);
        if (windowed_) {
            if (!rects.empty()) StretchIntoWindow();
        } else {
            SDL_RenderFlush(renderer_);
            if (wholePresentDue_) {
                SDL_UpdateWindowSurface(window_);
            } else if (!rects.empty()) {
                SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
            }
        }
        wholePresentDue_ = false;
        EndComposedFrame();
    }

    // Whether one of this frame's tiled draws (listed in tiled) from draw
    // first on covers r wholly with opaque tiles.
    bool Covered(const SDL_Rect& r, const std::vector<std::size_t>& tiled, std::size_t first) const
    {
        for (std::size_t j : tiled) {
            if (j < first) continue;
            const SDL_Rect open = Uncovered(r, frame_.draws[j]);
            if (open.w <= 0 || open.h <= 0) return true;
        }
        return false;
    }

    // The frame just composed is what the screen shows from now on.
    void EndComposedFrame()
    {
        // A frame drawn over whatever was there leaves pixels nothing is known of.
        shown_ = frame_.cleared ? frame_ : FrameRecord{};
        DropFrame();
    }

    // Forgets the frame being recorded (also a frame that was not shown).
    void DropFrame()
    {
        if (!damageOnly_) return;
        SDL_RenderFlush(renderer_);
        for (SDL_Texture* t : retired_) SDL_DestroyTexture(t);
        retired_.clear();
        frame_.cleared = false;
        frame_.draws.clear();
        occurrences_.clear();
    }

    // Where the windowed screen's surface is shown in the window: its own
    // size, or with auto-stretch the window's less the offsets.
    SDL_Rect ShownArea() const
    {
        SDL_Rect area{areaX_, areaY_, width_, height_};
        if (autoStretch_) {
            int outW = 0, outH = 0;
            SDL_GetRendererOutputSize(renderer_, &outW, &outH);
            area.w = std::max(0, outW - areaX_ - rightOffset_);
            area.h = std::max(0, outH - areaY_ - bottomOffset_);
        }
        return area;
    }

    // A box of the surface in the window's pixels, as the stretch of the
    // whole surface would place it; a picture keeps at least one pixel.
    SDL_Rect ScaledDown(int x, int y, int w, int h) const
    {
        const double sx = static_cast<double>(area_.w) / width_;
        const double sy = static_cast<double>(area_.h) / height_;
        return SDL_Rect{area_.x + static_cast<int>(std::lround(x * sx)), area_.y + static_cast<int>(std::lround(y * sy)),
                        std::max(1, static_cast<int>(std::lround(w * sx))),
                        std::max(1, static_cast<int>(std::lround(h * sy)))};
    }

    // The windowed screen's surface stretched into the window's area, presented.
    void StretchIntoWindow()
    {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const SDL_Rect area = ShownArea();
        SDL_RenderCopy(renderer_, target_, nullptr, &area);
        SDL_RenderPresent(renderer_);
        SDL_SetRenderTarget(renderer_, target_);
    }

    // The pictures that no sprite shows yet are decoded on other threads
    // while the screen opens (a screen opened again finds most of them loaded).
    void DecodePicturesAhead()
    {
        std::vector<const std::uint8_t*> wanted;
        for (const std::uint8_t* png : art_.pictures) {
            if (!sprites_.Decoded(png)) wanted.push_back(png);
        }
        decodeAhead_.Start(wanted);
    }

    SDL_ScaleMode ScaleMode() const { return quality_ == 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest; }

    // The software renderer draws straight into the window's pixels, a
    // screen's worth of fresh memory, which on some systems is slow to touch
    // the first time. It is touched on another thread while the pictures are
    // got ready, and drawing waits for that.
    void WarmWindowPixels()
    {
        if (!software_) return;
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface || !surface->pixels) return;
        void* pixels = surface->pixels;
        const std::size_t bytes = static_cast<std::size_t>(surface->pitch) * surface->h;
        try {
            warming_ = std::async(std::launch::async, [pixels, bytes] { std::memset(pixels, 0, bytes); });
            blankDue_ = damageOnly_;
        } catch (const std::system_error&) {
            // No thread: the first frame touches them itself.
        }
    }

    // The software renderer's copies of the room and its backdrop at the
    // screen's size are textures of fresh memory, which SDL clears on this
    // thread as it makes them. Two blocks of that size are written once on
    // another thread meanwhile, and the textures made before the first frame
    // is shown take them.
    void PrepareTextureBlocks()
    {
        if (!software_) return;
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        // With room for SDL's alignment of a texture's pixels.
        constexpr std::size_t kSlack = 4096;
        PrepareLargeBlocks(static_cast<std::size_t>(surface->pitch) * surface->h + kSlack, 2);
        blocksPrepared_ = true;
    }

    void WindowPixelsWarm()
    {
        if (warming_.valid()) warming_.get();
    }

    // The window system's first read of a screen's worth of new pixels is
    // slow on some systems too (the X server maps the shared image page by
    // page). When the first frame waits for a scaled copy, and the window's
    // pixels are warm, they are sent whole once, still black, in that time:
    // the scaling goes on beside the X server's reading, and the first
    // frame's present is a plain copy. Damage-only drawing composes nothing
    // before the present, so nothing half drawn is shown.
    void SendBlankWhileWaiting()
    {
        if (!blankDue_ || (warming_.valid() && warming_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)) {
            return;
        }
        blankDue_ = false;
        WindowPixelsWarm();
        SDL_UpdateWindowSurface(window_);
    }

    bool UseRenderer(bool vsync)
    {
        RendererChoice choice;
        if (!CreateRenderer(window_, vsync, choice)) return false;
        renderer_ = choice.renderer;
        software_ = choice.software;
        vsyncActive_ = choice.vsyncActive;
        return true;
    }

    SDL_Texture* MakeTexture(SDL_Surface* surface)
    {
        SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STATIC,
                                                 surface->w, surface->h);
        if (!texture) return nullptr;
        SDL_UpdateTexture(texture, nullptr, surface->pixels, surface->pitch);
        // A picture without any transparency (the night backdrop) is copied
        // rather than blended: the same pixels for less work.
        SDL_SetTextureBlendMode(texture, Opaque(surface) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, ScaleMode());
        return texture;
    }

    // The software renderer scales a large picture once per displayed size;
    // that work starts on another thread as soon as the size is known, so
    // it is ready (or nearly) by the time the sprite is first displayed.
    void StartScaling(int sprite)
    {
        Sprite* found = sprites_.Find(sprite);
        if (!found) return;
        Sprite& s = *found;
        Picture& p = *s.picture;
        if (!software_ || sprites_.Drawing() || s.width <= 0 || s.height <= 0) return;
        if (static_cast<long>(p.width) * p.height < kScaleAheadPixels) return;
        int w = s.width, h = s.height;
        if (scaledDown_) {
            const SDL_Rect shown = ScaledDown(0, 0, w, h);
            w = shown.w;
            h = shown.h;
        }
        if (w == p.width && h == p.height) return;
        const auto key = std::make_pair(w, h);
        if (p.scaled.count(key) || p.scaling.count(key)) return;
        if (p.scaled.size() + p.scaling.size() >= kMaxScaledCopies) return;
        if (p.pixels.empty() && !p.origin) return;
        if (!frameShown_ && p.pixels.empty()) {
            // Still to be decoded (a picture first shown later): until the
            // first frame is on the screen, that frame has every thread.
            scalingAfterFirstFrame_.insert(sprite);
            return;
        }
        void* pixels = nullptr;
        int pitch = 0;
        SDL_Texture* texture = LockedTexture(w, h, pixels, pitch);
        if (!texture) return;
        const bool linear = scaledDown_ || quality_ == 1;
        const bool mapTiles = MapsTiles(w, h);
        // A picture that can be decoded again hands its pixels (or, when
        // it let them go, the decoding of them) to the scaling, which lets
        // them go as soon as the copy is made.
        std::shared_ptr<Picture> handed;
        if (p.origin) {
            handed = p.Like();
            handed->pixels = std::move(p.pixels);
            p.pixels.clear();
        }
        const Picture* from = handed ? handed.get() : &p;
        // Without a thread the copy is scaled when it is first displayed.
        if (!ScaleAhead(p, w, h, [handed, from, texture, pixels, pitch, w, h, linear, mapTiles]() mutable {
                if (handed) handed->HavePixels();
                ScaledCopy copy = ScaleInto(*from, texture, pixels, pitch, w, h, linear, mapTiles);
                handed.reset();
                return copy;
            })) {
            SDL_DestroyTexture(texture);
            if (handed) p.pixels = std::move(handed->pixels);
        }
    }

    // Large copies (the room, the backdrop) are known tile by tile, so that
    // the damage-only drawing sees what they hide and where two differ.
    bool MapsTiles(int w, int h) const { return damageOnly_ && static_cast<long>(w) * h >= kScaleAheadPixels; }

    // A streaming texture of w x h for a scaled copy, locked, its pixels
    // written straight by the scaling; nullptr on failure.
    SDL_Texture* LockedTexture(int w, int h, void*& pixels, int& pitch)
    {
        SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (texture && SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
            SDL_DestroyTexture(texture);
            texture = nullptr;
        }
        return texture;
    }

    // The texture of a scaled copy ready to draw, or nullptr (and no
    // texture) when the scaling failed.
    SDL_Texture* Finished(const ScaledCopy& copy)
    {
        if (!copy.texture) return nullptr;
        SDL_UnlockTexture(copy.texture);
        if (!copy.made) {
            SDL_DestroyTexture(copy.texture);
            return nullptr;
        }
        // A picture without any transparency (the night backdrop) is copied
        // rather than blended: the same pixels for less work.
        SDL_SetTextureBlendMode(copy.texture, copy.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(copy.texture, ScaleMode());
        return copy.texture;
    }

    // The texture that shows the sprite's picture at w x h: its own, or a
    // copy scaled to that size (bilinear when linear) for the software renderer.
    SDL_Texture* TextureFor(Sprite& s, int w, int h, bool linear)
    {
        Picture& p = *s.picture;
        const bool native = w == p.width && h == p.height;
        if (native || !software_) {
            if (!p.texture) {
                SDL_Surface* surface = p.HavePixels() ? SurfaceOver(p) : nullptr;
                if (!surface) return nullptr;
                p.texture = MakeTexture(surface);
                SDL_FreeSurface(surface);
                KeepOnlyTextures(p);
            }
            return p.texture;
        }
        // The software renderer would scale the pixels again in every frame;
        // a copy at the displayed size only needs blending.
        const auto key = std::make_pair(w, h);
        auto found = p.scaled.find(key);
        if (found != p.scaled.end()) return found->second;
        ScaledCopy copy;
        auto pending = p.scaling.find(key);
        if (pending != p.scaling.end()) {
            if (pending->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) SendBlankWhileWaiting();
            copy = pending->second.get();
            p.scaling.erase(pending);
        } else {
            if (p.scaled.size() >= kMaxScaledCopies) p.DestroyScaled();
            void* pixels = nullptr;
            int pitch = 0;
            SDL_Texture* texture = p.HavePixels() ? LockedTexture(w, h, pixels, pitch) : nullptr;
            if (texture) {
                copy = ScaleInto(p, texture, pixels, pitch, w, h, linear, MapsTiles(w, h));
            }
        }
        SDL_Texture* texture = Finished(copy);
        if (!texture) return nullptr;
        p.scaled[key] = texture;
        if (copy.tiles) p.scaledTiles[key] = copy.tiles;
        KeepOnlyTextures(p);
        return texture;
    }

    // A large picture the screen has a texture of lets its decoded pixels
    // go (unless they are being drawn on or scaled from): at the desktop's
    // size the room's pictures would otherwise be held twice.
    void KeepOnlyTextures(Picture& p)
    {
        if (static_cast<long>(p.width) * p.height < kScaleAheadPixels) return;
        const Sprite* drawing = sprites_.DrawingOn();
        if (drawing && drawing->picture.get() == &p) return;
        p.LetPixelsGo();
    }

    ScreenArt art_;
    std::future<void> warming_;  // the window's pixels being touched
    bool blankDue_ = false;       // they are to be sent once before the first frame
    bool blocksPrepared_ = false;  // blocks for the first frame's textures made ready
    // Whether a frame has been shown yet, and the sprites whose copies are
    // scaled once one has.
    bool frameShown_ = false;
    std::set<int> scalingAfterFirstFrame_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* target_ = nullptr;  // the windowed screen's surface
    bool ownWindow_ = false;
    bool windowed_ = false;
    bool software_ = false;
    bool vsyncActive_ = false;
    int width_ = 0, height_ = 0;
    int quality_ = 0;
    int areaX_ = 0, areaY_ = 0, rightOffset_ = 0, bottomOffset_ = 0;
    bool autoStretch_ = false;
    // The windowed screen drawn straight at the window's size, into area_.
    bool scaledDown_ = false;
    SDL_Rect area_{};
    int font_ = -1;
    // Damage-only drawing: the frame being recorded, the one on the screen,
    // textures to destroy after the present.
    bool damageOnly_ = false;
    bool wholePresentDue_ = false;
    bool exposeWatch_ = false;
    FrameRecord frame_;
    FrameRecord shown_;
    std::map<int, int> occurrences_;
    std::vector<SDL_Texture*> retired_;
    FramePacer pacer_;
    SpriteStore sprites_;
    DecodeAhead decodeAhead_;
};

SdlScreen& ScreenInstance()
{
    static SdlScreen screen;
    return screen;
}

} // namespace

Screen& SdlScreenBackend(const ScreenArt& art)
{
    SdlScreen& screen = ScreenInstance();
    screen.UseArt(art);
    return screen;
}

void ReleaseScreens()
{
    ScreenInstance().Release();
}

} // namespace platform
