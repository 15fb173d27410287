// The screen and input facilities over SDL2: screens, sprites as textures, drawing onto sprites, keyboard and relative mouse.
//
// Provides: a full-screen screen of the desktop's size (always on top, cursor
// hidden) with an accelerated renderer presenting on the vertical retrace, or
// the software renderer with our own frame limiter; a windowed screen drawn
// into a surface of its own size and stretched into a foreign X11 window at
// every flip; sprites kept as their decoded pixels plus a texture, zoomed,
// rotated (set or added) and blended by their straight alpha, sampled nearest
// or bilinear; boxes and text drawn onto a sprite's own pixels; keyboard and
// relative-mouse snapshots gathered from SDL's events.
// Leaves out: more than one screen at a time, sprite copies, screen modes
// other than the desktop's own, joysticks.
#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>
#include <X11/Xlib.h>
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <future>
#include <thread>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assets/catalogue.h"
#include "platform/backends.h"
#include "platform/decoders.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/sdl/sdl_fonts.h"

namespace platform {

namespace {

// ---------------------------------------------------------------- input

// What SDL's events have told since the last examinations. The screen's flip
// drains the event queue too, so everything passes through here.
struct InputGatherer {
    bool mouseAcquired = false;
    bool keyWentDown = false;
    bool leftWentDown = false;
    bool rightWentDown = false;
    int dxSum = 0;
    int dySum = 0;
    bool renderDeviceReset = false;

    void Take(const SDL_Event& e)
    {
        switch (e.type) {
        case SDL_KEYDOWN:
            keyWentDown = true;
            break;
        case SDL_MOUSEMOTION:
            if (mouseAcquired) {
                dxSum += e.motion.xrel;
                dySum += e.motion.yrel;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (!mouseAcquired) break;
            if (e.button.button == SDL_BUTTON_LEFT) leftWentDown = true;
            if (e.button.button == SDL_BUTTON_RIGHT) rightWentDown = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            renderDeviceReset = true;
            break;
        default:
            // Window events, close requests, the wheel and the middle button
            // change nothing.
            break;
        }
    }

    void Drain()
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
        SDL_Event e;
        while (SDL_PollEvent(&e)) Take(e);
    }

    void Forget()
    {
        keyWentDown = leftWentDown = rightWentDown = false;
        dxSum = dySum = 0;
    }
};

InputGatherer& Gatherer()
{
    static InputGatherer gatherer;
    return gatherer;
}

class SdlInput final : public Input {
public:
    void ExamineKeyboard() override
    {
        InputGatherer& g = Gatherer();
        g.Drain();
        // A key tapped between two examinations counts as well as one held.
        anyKey_ = g.keyWentDown || AnyKeyHeld();
        g.keyWentDown = false;
    }

    void ExamineMouse() override
    {
        InputGatherer& g = Gatherer();
        g.Drain();
        if (!g.mouseAcquired) {
            // Whatever the pointer did before it was ours does not count.
            if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_TRUE);
            g.mouseAcquired = true;
            g.Forget();
        }
        dx_ = g.dxSum;
        dy_ = g.dySum;
        const Uint32 held = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetMouseState(nullptr, nullptr) : 0;
        left_ = g.leftWentDown || (held & SDL_BUTTON_LMASK) != 0;
        right_ = g.rightWentDown || (held & SDL_BUTTON_RMASK) != 0;
        g.dxSum = g.dySum = 0;
        g.leftWentDown = g.rightWentDown = false;
    }

    int KeyboardPushed(int key) override
    {
        if (key == -1) return anyKey_ ? 1 : 0;
        if (key <= 0 || key >= SDL_NUM_SCANCODES || !SDL_WasInit(SDL_INIT_VIDEO)) return 0;
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        return key < count && state[key] ? 1 : 0;
    }
    int MouseDeltaX() override { return dx_; }
    int MouseDeltaY() override { return dy_; }
    int MouseButton(int button) override
    {
        if (button == 1) return left_ ? 1 : 0;
        if (button == 2) return right_ ? 1 : 0;
        return 0;
    }

    void ReleaseMouse(int release) override
    {
        if (!release) return;
        InputGatherer& g = Gatherer();
        if (g.mouseAcquired && SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_FALSE);
        g.mouseAcquired = false;
        g.Forget();
        dx_ = dy_ = 0;
        left_ = right_ = false;
    }

    void Release()
    {
        ReleaseMouse(1);
        anyKey_ = false;
        Gatherer().keyWentDown = false;
    }

private:
    static bool AnyKeyHeld()
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        for (int i = 0; i < count; ++i) {
            if (state[i]) return true;
        }
        return false;
    }

    bool anyKey_ = false;
    int dx_ = 0, dy_ = 0;
    bool left_ = false, right_ = false;
};

// ---------------------------------------------------------------- sprites

// Decoded pixels with the textures made from them. Sprites loaded from the
// same embedded asset share one picture (and so one texture and one set of
// scaled copies) until one of them is drawn on.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // blue, green, red, alpha; straight alpha; top-down
    const std::uint8_t* source = nullptr;  // the embedded asset it was decoded from, until edited
    SDL_Texture* texture = nullptr;
    // For the software renderer: copies already scaled to a displayed size,
    // so that a frame only blends.
    std::map<std::pair<int, int>, SDL_Texture*> scaled;
    // Large copies being scaled on another thread since the sprite was zoomed
    // (declared after pixels, so a picture waits for them before it goes).
    std::map<std::pair<int, int>, std::future<SDL_Surface*>> scaling;

    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { DestroyTextures(); }

    void DestroyScaled()
    {
        for (auto& entry : scaled) SDL_DestroyTexture(entry.second);
        scaled.clear();
        for (auto& entry : scaling) SDL_FreeSurface(entry.second.get());
        scaling.clear();
    }
    void DestroyTextures()
    {
        if (texture) SDL_DestroyTexture(texture);
        texture = nullptr;
        DestroyScaled();
    }
    // Textures the renderer already destroyed (renderer gone or reset).
    void ForgetTextures()
    {
        texture = nullptr;
        scaled.clear();
    }

    // The picture scaled to w x h, bilinear or nearest; nullptr on failure.
    SDL_Surface* Stretched(int w, int h, bool linear) const
    {
        SDL_Surface* original = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels.data()), width,
                                                                   height, 32, width * 4, SDL_PIXELFORMAT_BGRA32);
        SDL_Surface* sized = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_BGRA32);
        bool ok = original && sized &&
                  (linear ? SDL_SoftStretchLinear(original, nullptr, sized, nullptr)
                          : SDL_SoftStretch(original, nullptr, sized, nullptr)) == 0;
        if (original) SDL_FreeSurface(original);
        if (!ok && sized) {
            SDL_FreeSurface(sized);
            sized = nullptr;
        }
        return sized;
    }
};

struct Sprite {
    std::shared_ptr<Picture> picture;
    int width = 0;        // displayed size
    int height = 0;
    double angle = 0.0;   // degrees clockwise, kept in [0, 360)
};

constexpr std::size_t kMaxScaledCopies = 16;
// Pictures at least this large are scaled ahead of their first display.
constexpr long kScaleAheadPixels = 512L * 512L;
// The last stretch of a held frame that is polled rather than slept.
constexpr double kPollMicroseconds = 300.0;

SDL_Surface* SurfaceOver(Picture& p)
{
    return SDL_CreateRGBSurfaceWithFormatFrom(p.pixels.data(), p.width, p.height, 32, p.width * 4,
                                              SDL_PIXELFORMAT_BGRA32);
}

// A decoded image as one top-down block of rows 4 x width bytes apart.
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

// The embedded artwork is read-only for the whole run, so one decode of an
// asset serves every sprite loaded from it.
bool IsEmbeddedArt(const std::uint8_t* data)
{
    for (int sprite = assets::kFirstFlakeSprite; sprite <= assets::kSecondHandSprite; ++sprite) {
        if (assets::SpriteAsset(sprite).start == data) return true;
    }
    return false;
}

int DisplayGone(Display*)
{
    // The X server went away: nothing can be shown any more, and every way
    // out of the program ends with exit code 0.
    std::_Exit(0);
}

// ---------------------------------------------------------------- screen

class SdlScreen final : public Screen {
public:
    int OpenScreen(int w, int h, int depth, const std::string& title, bool vsync, int refreshRate) override
    {
        (void)depth;  // the desktop's own mode is kept
        CloseScreen();
        if (w <= 0 || h <= 0 || !VideoReady()) return 0;
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        PrefetchArt();
        const Uint32 flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_BORDERLESS;
        window_ = SDL_CreateWindow(title.c_str(), 0, 0, w, h, flags);
        if (!window_) return 0;
        ownWindow_ = true;
        SetIcon();
        if (!CreateRenderer(vsync)) {
            CloseScreen();
            return 0;
        }
        width_ = w;
        height_ = h;
        refreshRate_ = refreshRate;
        windowed_ = false;
        SDL_ShowCursor(SDL_DISABLE);
        WatchDisplay();
        StartPacing();
        return 1;
    }

    int OpenWindowedScreen(std::uint64_t windowHandle, int x, int y, int w, int h, bool autoStretch, int rightOffset,
                           int bottomOffset) override
    {
        CloseScreen();
        if (windowHandle == 0 || w <= 0 || h <= 0 || !VideoReady()) return 0;
        PrefetchArt();
        SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
        window_ = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<std::uintptr_t>(windowHandle)));
        if (!window_) return 0;
        ownWindow_ = false;
        // SDL does not listen to a window it did not create: ask for its size
        // changes so that the renderer follows them.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
            XSelectInput(info.info.x11.display, info.info.x11.window, StructureNotifyMask | ExposureMask);
            XFlush(info.info.x11.display);
        }
        SetIcon();
        if (!CreateRenderer(true)) {
            CloseScreen();
            return 0;
        }
        target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!target_ || SDL_SetRenderTarget(renderer_, target_) != 0) {
            CloseScreen();
            return 0;
        }
        SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
        width_ = w;
        height_ = h;
        windowed_ = true;
        areaX_ = x;
        areaY_ = y;
        autoStretch_ = autoStretch;
        rightOffset_ = rightOffset;
        bottomOffset_ = bottomOffset;
        refreshRate_ = 0;
        frameRate_ = 0;
        WatchDisplay();
        StartPacing();
        return 1;
    }

    void MakeScreenTopmost() override
    {
        if (!window_) return;
        SDL_SetWindowAlwaysOnTop(window_, SDL_TRUE);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
        // Also ask the window manager directly, for managers that only read
        // the request message; the window keeps its place and is not activated.
        Display* display = info.info.x11.display;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = info.info.x11.window;
        e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;  // add
        e.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
        e.xclient.data.l[3] = 1;  // from an application
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(display);
    }

    void CloseScreen() override
    {
        prefetched_.clear();  // waits for decodes still running
        for (auto& entry : sprites_) entry.second.picture->DestroyTextures();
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
        width_ = height_ = 0;
        Gatherer().Drain();
    }

    void ClearScreen(Rgb colour) override
    {
        if (!renderer_) return;
        SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, 255);
        SDL_RenderClear(renderer_);
    }

    void FlipBuffers() override
    {
        if (!renderer_) {
            Gatherer().Drain();
            return;
        }
        Gatherer().Drain();
        if (Gatherer().renderDeviceReset) {
            // The renderer lost its textures; the sprites keep their pixels
            // and are uploaded again when next displayed.
            for (auto& entry : sprites_) entry.second.picture->ForgetTextures();
            Gatherer().renderDeviceReset = false;
        }
        if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) {
            // The display is not ours at the moment: draw nothing and wait a little.
            SDL_Delay(10);
            lastFlip_ = SDL_GetPerformanceCounter();
            return;
        }
        HoldFrame();
        if (windowed_) {
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            SDL_Rect area{areaX_, areaY_, width_, height_};
            if (autoStretch_) {
                int outW = 0, outH = 0;
                SDL_GetRendererOutputSize(renderer_, &outW, &outH);
                area.w = std::max(0, outW - areaX_ - rightOffset_);
                area.h = std::max(0, outH - areaY_ - bottomOffset_);
            }
            SDL_RenderCopy(renderer_, target_, nullptr, &area);
            SDL_RenderPresent(renderer_);
            SDL_SetRenderTarget(renderer_, target_);
        } else {
            SDL_RenderPresent(renderer_);
        }
        CheckVsyncHolds();
    }

    void SetFrameRate(int framesPerSecond) override { frameRate_ = std::max(0, framesPerSecond); }

    void SpriteQuality(int quality) override
    {
        quality_ = quality;
        for (auto& entry : sprites_) {
            Picture& p = *entry.second.picture;
            if (p.texture) SDL_SetTextureScaleMode(p.texture, ScaleMode());
            // Scaled copies were made with the old sampling.
            p.DestroyScaled();
        }
    }

    int LoadSprite(int sprite, const std::uint8_t* png) override
    {
        FreeSprite(sprite);
        if (!png) return 0;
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
            auto early = prefetched_.find(png);
            if (early != prefetched_.end()) {
                Prefetch result = early->second.get();
                prefetched_.erase(early);
                loaded = result.loaded;
                image = std::move(result.image);
            } else {
                loaded = LoadSpritePixels(png, image);
            }
            if (!loaded || !TakePixels(image, *picture)) return 0;
            if (IsEmbeddedArt(png)) {
                picture->source = png;
                decoded_[png] = picture;
            }
        }
        Sprite s;
        s.picture = picture;
        s.width = picture->width;
        s.height = picture->height;
        sprites_[sprite] = std::move(s);
        return 1;
    }

    int SpriteWidth(int sprite) override
    {
        Sprite* s = Find(sprite);
        return s ? s->width : 0;
    }

    int SpriteHeight(int sprite) override
    {
        Sprite* s = Find(sprite);
        return s ? s->height : 0;
    }

    void ZoomSprite(int sprite, int w, int h) override
    {
        Sprite* s = Find(sprite);
        if (!s) return;
        s->width = std::max(0, w);
        s->height = std::max(0, h);
        ScaleAhead(*s);
    }

    void RotateSprite(int sprite, float angle, int mode) override
    {
        Sprite* s = Find(sprite);
        if (!s) return;
        double a = mode == kRotateAbsolute ? angle : s->angle + angle;
        // Kept in one turn so that an angle added to for hours stays precise.
        a = std::fmod(a, 360.0);
        if (a < 0) a += 360.0;
        s->angle = a;
    }

    void DisplaySprite(int sprite, int x, int y) override
    {
        Sprite* s = Find(sprite);
        if (!renderer_ || !s || s->width <= 0 || s->height <= 0) return;
        // Skipped when wholly outside the screen, whatever its rotation.
        const int reach = (std::max(s->width, s->height) + 1) / 2;
        if (x + s->width + reach <= 0 || y + s->height + reach <= 0 || x - reach >= width_ || y - reach >= height_) {
            return;
        }
        SDL_Texture* texture = TextureFor(*s);
        if (!texture) return;
        SDL_Rect dst{x, y, s->width, s->height};
        if (s->angle == 0.0) {
            SDL_RenderCopy(renderer_, texture, nullptr, &dst);
        } else {
            // A turned picture leaves corners of its box uncovered: they must blend.
            SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
            SDL_GetTextureBlendMode(texture, &mode);
            if (mode != SDL_BLENDMODE_BLEND) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_RenderCopyEx(renderer_, texture, nullptr, &dst, s->angle, nullptr, SDL_FLIP_NONE);
            if (mode != SDL_BLENDMODE_BLEND) SDL_SetTextureBlendMode(texture, mode);
        }
    }

    int StartDrawing(int sprite) override
    {
        StopDrawing();
        Sprite* s = Find(sprite);
        if (!s) return 0;
        // Drawing goes into this sprite's own pixels, never into a picture
        // another sprite (or a later load of the same asset) still shows.
        if (s->picture.use_count() > 1) {
            auto own = std::make_shared<Picture>();
            own->width = s->picture->width;
            own->height = s->picture->height;
            own->pixels = s->picture->pixels;
            s->picture = std::move(own);
        } else if (s->picture->source) {
            decoded_.erase(s->picture->source);
            s->picture->source = nullptr;
        }
        // No copy may be scaled from these pixels while they change.
        s->picture->DestroyScaled();
        drawingOn_ = sprite;
        return 1;
    }

    void StopDrawing() override
    {
        Sprite* s = Find(drawingOn_);
        drawingOn_ = 0;
        if (!s) return;
        // The edited pixels replace the texture and every scaled copy.
        Picture& p = *s->picture;
        if (p.texture) SDL_UpdateTexture(p.texture, nullptr, p.pixels.data(), p.width * 4);
        p.DestroyScaled();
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
        Sprite* sprite = Find(drawingOn_);
        TTF_Font* font = FontObject(font_);
        if (!sprite || !font || text.empty()) return;
        Picture* s = sprite->picture.get();
        SDL_Surface* shaded = TTF_RenderUTF8_Shaded(font, text.c_str(), SDL_Color{front.r, front.g, front.b, 255},
                                                    SDL_Color{back.r, back.g, back.b, 255});
        if (!shaded) return;
        SDL_Surface* box = SDL_ConvertSurfaceFormat(shaded, SDL_PIXELFORMAT_BGRA32, 0);
        SDL_FreeSurface(shaded);
        if (!box) return;
        SDL_LockSurface(box);
        for (int row = 0; row < box->h; ++row) {
            const int ty = y + row;
            if (ty < 0 || ty >= s->height) continue;
            const auto* from = static_cast<const std::uint8_t*>(box->pixels) + row * box->pitch;
            for (int col = 0; col < box->w; ++col) {
                const int tx = x + col;
                if (tx < 0 || tx >= s->width) continue;
                std::uint8_t* to = &s->pixels[(static_cast<std::size_t>(ty) * s->width + tx) * 4];
                to[0] = from[col * 4 + 0];
                to[1] = from[col * 4 + 1];
                to[2] = from[col * 4 + 2];
                to[3] = 255;  // the box is opaque
            }
        }
        SDL_UnlockSurface(box);
        SDL_FreeSurface(box);
    }

    void Box(int x, int y, int w, int h, Rgb colour) override
    {
        Sprite* sprite = Find(drawingOn_);
        if (!sprite) return;
        Picture* s = sprite->picture.get();
        const int x0 = std::max(0, x), y0 = std::max(0, y);
        const int x1 = std::min(s->width, x + w), y1 = std::min(s->height, y + h);
        for (int ty = y0; ty < y1; ++ty) {
            for (int tx = x0; tx < x1; ++tx) {
                std::uint8_t* to = &s->pixels[(static_cast<std::size_t>(ty) * s->width + tx) * 4];
                to[0] = colour.b;
                to[1] = colour.g;
                to[2] = colour.r;
                to[3] = 255;
            }
        }
    }

    void Release()
    {
        CloseScreen();
        sprites_.clear();
        drawingOn_ = 0;
        frameRate_ = 0;
        quality_ = 0;
    }

    // For the benchmark: whether frames go through the software renderer.
    bool Software() const { return software_; }

private:
    static bool VideoReady()
    {
        if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }

    SDL_ScaleMode ScaleMode() const { return quality_ == 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest; }

    // Without a DRI device the accelerated renderer would be Mesa's software
    // OpenGL, which costs half a second to start and gains nothing over
    // SDL's own software renderer.
    static bool HardwareRendering()
    {
        const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        if (forced && *forced && std::strcmp(forced, "0") != 0) return false;
        DIR* dri = ::opendir("/dev/dri");
        if (!dri) return false;
        bool found = false;
        while (dirent* entry = ::readdir(dri)) {
            if (std::strncmp(entry->d_name, "card", 4) == 0 || std::strncmp(entry->d_name, "renderD", 7) == 0) {
                found = true;
                break;
            }
        }
        ::closedir(dri);
        return found;
    }

    bool CreateRenderer(bool vsync)
    {
        // The software renderer's pixels go straight to the window, not
        // through a GL texture (an accelerated renderer never reads this).
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
        if (vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
        renderer_ = HardwareRendering() ? SDL_CreateRenderer(window_, -1, flags) : nullptr;
        SDL_RendererInfo info{};
        if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
            // Our own limiter paces the software renderer; SDL's imitation of
            // a retrace would pace it twice.
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        if (!renderer_) {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
            if (!renderer_) return false;
            software_ = true;
            vsyncActive_ = false;
        } else {
            software_ = false;
            vsyncActive_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        }
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        return true;
    }

    void SetIcon()
    {
        assets::Asset icon = assets::ProgramIcon(64);
        DecodedImage image;
        Picture pixels;
        if (!icon.start || !LoadSpritePixels(icon.start, image) || !TakePixels(image, pixels)) return;
        SDL_Surface* surface = SurfaceOver(pixels);
        if (!surface) return;
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }

    static void WatchDisplay()
    {
        static bool installed = false;
        if (installed) return;
        installed = true;
        XSetIOErrorHandler(DisplayGone);
    }

    // ---- pacing

    void StartPacing()
    {
        lastFlip_ = 0;
        checkStart_ = 0;
        checkedFlips_ = 0;
        vsyncHolds_ = vsyncActive_;
    }

    // With a 60 Hz display and a working retrace wait, the retrace alone
    // paces; otherwise each flip is held to one frame after the previous one:
    // sleep while more than 2 ms of the budget remain, then poll the counter.
    void HoldFrame()
    {
        const Uint64 frequency = SDL_GetPerformanceFrequency();
        if (frameRate_ > 0 && !(vsyncHolds_ && refreshRate_ == frameRate_) && lastFlip_ != 0) {
            // Sleep to just short of the frame's end (Linux sleeps to a few
            // tens of microseconds), then poll the counter for the rest: the
            // pace of a 2 ms poll at a fraction of its processor time.
            const Uint64 frameTicks = frequency / static_cast<Uint64>(frameRate_);
            const Uint64 spent = SDL_GetPerformanceCounter() - lastFlip_;
            const double restUs = (static_cast<double>(frameTicks) - static_cast<double>(spent)) * 1e6 /
                                  static_cast<double>(frequency);
            if (restUs > kPollMicroseconds) {
                std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(restUs - kPollMicroseconds)));
            }
            while (SDL_GetPerformanceCounter() - lastFlip_ < frameTicks) {
            }
        }
        lastFlip_ = SDL_GetPerformanceCounter();
    }

    // A retrace wait that does not wait (a virtual display, a driver that
    // ignores the request) would let the loop race: watch the flips, and hold
    // the frames ourselves when they come much faster than the display's rate.
    void CheckVsyncHolds()
    {
        if (!vsyncHolds_ || frameRate_ <= 0) return;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (checkStart_ == 0) {
            checkStart_ = now;
            checkedFlips_ = 0;
            return;
        }
        if (++checkedFlips_ < 30) return;
        const double seconds = static_cast<double>(now - checkStart_) / static_cast<double>(SDL_GetPerformanceFrequency());
        const double perFlipMs = seconds * 1000.0 / checkedFlips_;
        if (perFlipMs < 0.75 * 1000.0 / frameRate_) vsyncHolds_ = false;
        checkStart_ = now;
        checkedFlips_ = 0;
    }

    // ---- sprites

    Sprite* Find(int sprite)
    {
        auto it = sprites_.find(sprite);
        return it == sprites_.end() ? nullptr : &it->second;
    }

    void FreeSprite(int sprite)
    {
        Sprite* s = Find(sprite);
        if (!s) return;
        if (drawingOn_ == sprite) drawingOn_ = 0;
        sprites_.erase(sprite);
    }

    static bool Opaque(const SDL_Surface* surface)
    {
        for (int y = 0; y < surface->h; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch;
            for (int x = 0; x < surface->w; ++x)
                if (row[x * 4 + 3] != 255) return false;
        }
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
    void ScaleAhead(Sprite& s)
    {
        Picture& p = *s.picture;
        if (!software_ || drawingOn_ != 0 || s.width <= 0 || s.height <= 0) return;
        if (static_cast<long>(p.width) * p.height < kScaleAheadPixels) return;
        if (s.width == p.width && s.height == p.height) return;
        const auto key = std::make_pair(s.width, s.height);
        if (p.scaled.count(key) || p.scaling.count(key)) return;
        if (p.scaled.size() + p.scaling.size() >= kMaxScaledCopies) return;
        const Picture* picture = &p;
        const bool linear = quality_ == 1;
        p.scaling[key] = std::async(std::launch::async,
                                    [picture, key, linear] { return picture->Stretched(key.first, key.second, linear); });
    }

    SDL_Texture* TextureFor(Sprite& s)
    {
        Picture& p = *s.picture;
        const bool native = s.width == p.width && s.height == p.height;
        if (native || !software_) {
            if (!p.texture) {
                SDL_Surface* surface = SurfaceOver(p);
                if (!surface) return nullptr;
                p.texture = MakeTexture(surface);
                SDL_FreeSurface(surface);
            }
            return p.texture;
        }
        // The software renderer would scale the pixels again in every frame;
        // a copy at the displayed size only needs blending.
        const auto key = std::make_pair(s.width, s.height);
        auto found = p.scaled.find(key);
        if (found != p.scaled.end()) return found->second;
        SDL_Surface* sized = nullptr;
        auto pending = p.scaling.find(key);
        if (pending != p.scaling.end()) {
            sized = pending->second.get();
            p.scaling.erase(pending);
        } else {
            if (p.scaled.size() >= kMaxScaledCopies) p.DestroyScaled();
            sized = p.Stretched(s.width, s.height, quality_ == 1);
        }
        SDL_Texture* texture = sized ? MakeTexture(sized) : nullptr;
        if (sized) SDL_FreeSurface(sized);
        if (texture) p.scaled[key] = texture;
        return texture;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* target_ = nullptr;  // the windowed screen's surface
    bool ownWindow_ = false;
    bool windowed_ = false;
    bool software_ = false;
    bool vsyncActive_ = false;
    bool vsyncHolds_ = false;
    int width_ = 0, height_ = 0;
    int refreshRate_ = 0;
    int frameRate_ = 0;
    int quality_ = 0;
    int areaX_ = 0, areaY_ = 0, rightOffset_ = 0, bottomOffset_ = 0;
    bool autoStretch_ = false;
    Uint64 lastFlip_ = 0;
    Uint64 checkStart_ = 0;
    int checkedFlips_ = 0;
    std::unordered_map<int, Sprite> sprites_;
    std::unordered_map<const std::uint8_t*, std::weak_ptr<Picture>> decoded_;

    // The scene's artwork decoded on other threads while the window opens;
    // LoadSprite takes the result (the same load, made earlier).
    struct Prefetch {
        bool loaded = false;
        DecodedImage image;
    };
    std::unordered_map<const std::uint8_t*, std::future<Prefetch>> prefetched_;

    void PrefetchArt()
    {
        prefetched_.clear();
        // The large pictures first: they take the time.
        const int order[] = {assets::kRoomFrameASprite, assets::kRoomFrameBSprite, assets::kNightBackdropSprite,
                             assets::kFirstFlakeSprite,  assets::kClockFaceSprite,  assets::kHourHandSprite,
                             assets::kMinuteHandSprite,  assets::kSecondHandSprite};
        for (int sprite : order) {
            const std::uint8_t* png = assets::SpriteAsset(sprite).start;
            if (!png || prefetched_.count(png)) continue;
            prefetched_[png] = std::async(std::launch::async, [png] {
                Prefetch result;
                result.loaded = LoadSpritePixels(png, result.image);
                return result;
            });
        }
    }
    int drawingOn_ = 0;
    int font_ = -1;
};

SdlScreen& ScreenInstance()
{
    static SdlScreen screen;
    return screen;
}

SdlInput& InputInstance()
{
    static SdlInput input;
    return input;
}

} // namespace

Screen& SdlScreenBackend()
{
    return ScreenInstance();
}

Input& SdlInputBackend()
{
    return InputInstance();
}

void ReleaseInput()
{
    InputInstance().Release();
}

void ReleaseScreens()
{
    ScreenInstance().Release();
}

} // namespace platform
