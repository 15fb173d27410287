// The screen facility over SDL2: screens, sprites as textures, drawing onto sprites.
//
// Provides: a full-screen screen on the primary monitor (always on top, cursor
// hidden, every other monitor covered black, the monitors' layout followed,
// its windows put back on top when another program covers them) with an
// accelerated renderer presenting on the vertical retrace, or
// the software renderer with our own frame limiter; a windowed screen drawn
// into a surface of its own size and stretched into a foreign X11 window at
// every flip; sprites kept as textures (and their decoded pixels while they
// are needed), zoomed, rotated (set or added) and blended by their straight
// alpha, sampled nearest or bilinear; boxes and text drawn onto a sprite's
// own pixels.
// Leaves out: more than one screen at a time, sprite copies, screen modes
// other than the desktop's own, joysticks.
//
// This file is the facade: it implements the interface and hands each job to
// its part: sdl_window (the video layer, the window and renderer, where a
// windowed screen shows), sdl_covers (the other displays covered while a
// full-screen screen is open), sdl_sprites (the sprite store), sdl_textures (the
// textures and scaled copies, the turned pictures), sdl_compositor (the
// software compositor, with sdl_damage and sdl_pixels),
// sdl_first_frame (start-up work for the first frame), sdl_workers (decoding
// and scaling on other threads), sdl_pacing (frame pacing), sdl_input (the
// events), sdl_native (what the system beneath SDL provides).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/backends.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/still_picture.h"
#include "platform/sdl/sdl_compositor.h"
#include "platform/sdl/sdl_covers.h"
#include "platform/sdl/sdl_first_frame.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sdl/sdl_pacing.h"
#include "platform/sdl/sdl_sprites.h"
#include "platform/sdl/sdl_textures.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_workers.h"

namespace platform {

namespace {

constexpr Uint64 kMonitorsCheckMilliseconds = 500;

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
        (void)depth; // the desktop's own mode is kept
        CloseWindow();
        if (w <= 0 || h <= 0 || !VideoReady()) return 0;
        DecodePicturesAhead();
        monitors_ = MonitorsNow();
        const SDL_Rect primary = monitors_.Primary();
        if (!window_.OpenFullScreen(primary.x, primary.y, w, h, AskFullScreen(), title, vsync, art_.icon)) {
            return Failed("the screen cannot open");
        }
        GuardScreenWindow(window_.window);
        CoverOtherMonitors();
        pacer_.Start(window_.vsyncActive, refreshRate);
        StartComposing();
        // The pixels the first frame goes into are touched ahead: those the
        // compositor composes into (on X11 a shared image of its own, and SDL's
        // window surface is then never touched nor shown), else SDL's.
        if (window_.software) WarmFirstFrame();
        return 1;
    }

    // The pixels the first frame goes into: the compositor's, else SDL's window surface.
    void WarmFirstFrame()
    {
        std::uint8_t* pixels = nullptr;
        std::size_t bytes = 0;
        if (compositor_.Active()) {
            compositor_.CanvasPixels(window_, pixels, bytes);
        } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_.window); surface && surface->pixels) {
            pixels = static_cast<std::uint8_t*>(surface->pixels);
            bytes = static_cast<std::size_t>(surface->pitch) * surface->h;
        }
        firstFrame_.Begin(pixels, bytes);
    }

    int OpenWindowedScreen(std::uint64_t windowHandle, int x, int y, int w, int h, bool autoStretch, int rightOffset,
                           int bottomOffset) override
    {
        // Before the close below, which drains SDL's events.
        PrepareForeignWindow();
        CloseWindow();
        if (windowHandle == 0 || w <= 0 || h <= 0 || !VideoReady()) return 0;
        DecodePicturesAhead();
        if (!window_.OpenWindowed(windowHandle, x, y, w, h, autoStretch, rightOffset, bottomOffset, art_.icon)) {
            return Failed("the preview's screen cannot open");
        }
        pacer_.Reset();
        pacer_.Start(window_.vsyncActive, 0);
        StartComposing();
        return 1;
    }

    void MakeScreenTopmost() override
    {
        if (!window_.window) return;
        SDL_SetWindowAlwaysOnTop(window_.window, SDL_TRUE);
        KeepAboveOthers(window_.window);
        covers_.KeepAboveOthers();
    }

    void CloseScreen() override
    {
        decodeAhead_.Join();
        CloseWindow();
    }

    void ClearScreen(Rgb colour) override
    {
        if (!window_.renderer) return;
        firstFrame_.PixelsReady();
        SDL_Renderer* renderer = window_.renderer;
        // The frame's draws are mapped into the area the window has now.
        if (window_.scaledDown) window_.area = window_.ShownArea();
        if (compositor_.Active()) {
            const SDL_Color clear{colour.r, colour.g, colour.b, 255};
            int w = window_.width, h = window_.height;
            if (window_.scaledDown) SDL_GetRendererOutputSize(renderer, &w, &h);
            compositor_.Clear(clear, window_.scaledDown ? window_.area : SDL_Rect{0, 0, w, h}, w, h);
            return;
        }
        if (window_.scaledDown) {
            SDL_RenderSetClipRect(renderer, nullptr);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderSetClipRect(renderer, &window_.area);
            SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
            SDL_RenderFillRect(renderer, &window_.area);
            return;
        }
        SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
        SDL_RenderClear(renderer);
    }

    void FlipBuffers() override
    {
        Gatherer().Drain();
        if (!window_.renderer) return;
        firstFrame_.PixelsReady();
        FollowMonitors();
        if (Gatherer().renderDeviceReset) {
            // The renderer lost its textures; the sprites keep their pixels
            // and are uploaded again when next displayed.
            sprites_.ForEachPicture([](Picture& p) { p.ForgetTextures(); });
            Gatherer().renderDeviceReset = false;
            compositor_.ForgetTextures();
        }
        if (window_.Hidden()) {
            // The display is not ours at the moment: draw nothing and wait a little.
            SDL_Delay(10);
            pacer_.SkipFrame();
            compositor_.Drop(window_.renderer);
            return;
        }
        covers_.Repaint();
        pacer_.HoldFrame();
        if (PictureHeld()) {
            pacer_.SkipFrame();
            compositor_.Drop(window_.renderer);
            return;
        }
        // The scene reads the pointer's place next frame; the question goes with this one.
        if (Gatherer().mouseAcquired) AskPointerPlace();
        if (compositor_.Active()) {
            compositor_.Present(window_);
        } else if (window_.windowed && !window_.scaledDown) {
            window_.StretchIntoWindow();
        } else {
            SDL_RenderPresent(window_.renderer);
        }
        pacer_.CheckVsyncHolds();
        textures_.FrameShown();
    }

    void SetFrameRate(int framesPerSecond) override { pacer_.SetFrameRate(framesPerSecond); }

    void SpriteQuality(int quality) override
    {
        compositor_.RetireAll(sprites_);
        compositor_.ForgetShown();
        textures_.SetQuality(quality);
    }

    int LoadSprite(int sprite, const std::uint8_t* png) override
    {
        // A picture freed and another made in its place could look unchanged.
        compositor_.RetireAll(sprites_);
        compositor_.ForgetShown();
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
        textures_.StartScaling(sprite);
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
        if (!window_.renderer || !s || s->width <= 0 || s->height <= 0) return;
        // Skipped when wholly outside the screen, whatever its rotation.
        const int reach = (std::max(s->width, s->height) + 1) / 2;
        if (x + s->width + reach <= 0 || y + s->height + reach <= 0 || x - reach >= window_.width ||
            y - reach >= window_.height) {
            return;
        }
        SDL_Rect dst{x, y, s->width, s->height};
        bool linear = textures_.Quality() == 1;
        if (window_.scaledDown) {
            dst = window_.ScaledDown(x, y, s->width, s->height);
            linear = true;
        }
        // A picture with all its copies made frees them for a new size:
        // this frame's draws may still show them, so they go after the present.
        Picture& p = *s->picture;
        if (compositor_.Active() && p.scaled.size() >= TextureCache::kMaxScaledCopies &&
            !p.scaled.count({dst.w, dst.h})) {
            compositor_.Retire(p);
        }
        SDL_Texture* texture = textures_.TextureFor(*s, dst.w, dst.h, linear);
        if (!texture) return;
        if (compositor_.Active()) {
            auto tiles = s->picture->scaledTiles.find({dst.w, dst.h});
            compositor_.Record(sprite, *s->picture, texture, dst, s->angle,
                               tiles != s->picture->scaledTiles.end() ? tiles->second : nullptr,
                               textures_.Quality() == 1);
            return;
        }
        firstFrame_.PixelsReady();
        window_.Draw(texture, dst, s->angle);
    }

    int StartDrawing(int sprite) override
    {
        // The drawing frees the scaled copies, which this frame's draws may still show.
        if (Sprite* s = sprites_.Find(sprite)) compositor_.Retire(*s->picture);
        return sprites_.StartDrawing(sprite) ? 1 : 0;
    }

    void StopDrawing() override
    {
        const int sprite = sprites_.DrawingNumber();
        Sprite* s = sprites_.DrawingOn();
        Picture* p = sprites_.StopDrawing();
        if (!s || !p) return;
        ++p->version;
        if (compositor_.Active()) {
            // This frame's draws still show the pixels as they were: their
            // textures go when the frame has been presented, and new ones
            // are made from the edited pixels.
            compositor_.Retire(*p);
            p->DestroyScaled();
        } else {
            // The edited pixels replace the texture and every scaled copy.
            if (p->texture && p->HavePixels()) {
                SDL_UpdateTexture(p->texture, nullptr, p->pixels.data(), p->width * 4);
            }
            p->DestroyScaled();
            if (p->texture && !window_.software) textures_.KeepOnlyTextures(*p);
        }
        // The copy at the sprite's size is made again from now on.
        textures_.StartScaling(sprite);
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
        textures_.SetQuality(0);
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

    // Our own compositor wherever no GPU renderer draws (SDL's software
    // renderer); it composes into the window's own pixels, so the windowed
    // screen's texture is not needed.
    void StartComposing()
    {
        compositor_.Start(window_.software && !FullRedrawAsked());
        textures_.MapLargeCopies(compositor_.Active());
        if (compositor_.Active() && window_.target) {
            SDL_SetRenderTarget(window_.renderer, nullptr);
            SDL_DestroyTexture(window_.target);
            window_.target = nullptr;
        }
    }

    // Whether the screen's window asks for full screen. An X window manager
    // puts a full-screen window on the monitor of its own choosing (the
    // pointer's), whatever place it asked for: with several monitors the
    // window is one of the primary's place and size, which it keeps. A
    // Wayland window cannot place itself, and XWayland's window manager
    // (sway's) puts every window it manages on the output in focus.
    bool AskFullScreen() const { return monitors_.monitors.size() <= 1 || VideoOnWayland() || CoversPlaceThemselves(); }

    // The other monitors covered, and the screen's windows defended.
    void CoverOtherMonitors()
    {
        covers_.Cover(CoverAreas(monitors_), window_.window);
        std::vector<SDL_Window*> windows{window_.window};
        windows.insert(windows.end(), covers_.Windows().begin(), covers_.Windows().end());
        DefendScreenWindows(windows);
        monitorsReadAt_ = SDL_GetTicks64();
    }

    // While a full-screen screen is open, the monitors are read again twice
    // a second, and at once when the system tells of a change: the window
    // moves with the primary (a new size of it reopens the screen, which the
    // scene asks for), the covers follow the others.
    void FollowMonitors()
    {
        if (window_.windowed) return;
        const bool told = TendScreenWindows();
        if (!told && SDL_GetTicks64() - monitorsReadAt_ < kMonitorsCheckMilliseconds) return;
        monitorsReadAt_ = SDL_GetTicks64();
        MonitorLayout now = MonitorsNow();
        if (now == monitors_) return;
        monitors_ = std::move(now);
        const SDL_Rect primary = monitors_.Primary();
        // As when it opens with several monitors: one of the primary's place.
        if (!AskFullScreen() && (SDL_GetWindowFlags(window_.window) & SDL_WINDOW_FULLSCREEN)) {
            SDL_SetWindowFullscreen(window_.window, 0);
        }
        int x = 0, y = 0;
        SDL_GetWindowPosition(window_.window, &x, &y);
        if (primary.w > 0 && (x != primary.x || y != primary.y))
            SDL_SetWindowPosition(window_.window, primary.x, primary.y);
        CoverOtherMonitors();
    }

    // The window, its renderer and the textures go; pictures being decoded
    // ahead for the next screen go on.
    void CloseWindow()
    {
        firstFrame_.PixelsReady();
        compositor_.Stop();
        textures_.MapLargeCopies(false);
        sprites_.ForEachPicture([](Picture& p) { p.DestroyTextures(); });
        DefendScreenWindows({});
        covers_.Uncover();
        window_.Close();
        Gatherer().Drain();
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

    ScreenArt art_;
    int font_ = -1;
    ScreenWindow window_;
    FramePacer pacer_;
    SpriteStore sprites_;
    DecodeAhead decodeAhead_;
    TextureCache textures_{window_, sprites_};
    DamageCompositor compositor_;
    FirstFrame firstFrame_;
    DisplayCovers covers_;
    MonitorLayout monitors_;
    Uint64 monitorsReadAt_ = 0;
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
