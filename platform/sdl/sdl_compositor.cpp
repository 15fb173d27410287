// The SDL screen's software compositor: the frame's draws recorded, the changed rectangles composed into the window's pixels and sent.
#include "platform/sdl/sdl_compositor.h"

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

constexpr std::size_t kNoDraw = static_cast<std::size_t>(-1);

bool Inside(const SDL_Rect& r, const SDL_Rect& box)
{
    return r.x >= box.x && r.y >= box.y && r.x + r.w <= box.x + box.w && r.y + r.h <= box.y + box.h;
}

// Window pixels the compositor can write: 32 bits, blue in the lowest byte,
// the top byte alpha or unused (X11's 24-bit visuals, Windows' DIB sections).
bool Writable(const SDL_Surface* s)
{
    return s && s->pixels && !SDL_MUSTLOCK(s) &&
           (s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888);
}

} // namespace

void DamageCompositor::Start(bool on)
{
    on_ = on;
    frame_.cleared = false;
    frame_.draws.clear();
    shown_.cleared = false;
    shown_.draws.clear();
    wholePresentDue_ = true;
    lastCanvas_ = nullptr;
    if (on_ && !exposeWatch_) {
        SDL_AddEventWatch(&DamageCompositor::WatchExposure, this);
        exposeWatch_ = true;
    }
}

void DamageCompositor::Stop()
{
    if (exposeWatch_) SDL_DelEventWatch(&DamageCompositor::WatchExposure, this);
    exposeWatch_ = false;
    on_ = false;
    frame_ = FrameRecord{};
    shown_ = FrameRecord{};
    for (SDL_Texture* t : retired_) SDL_DestroyTexture(t);
    retired_.clear();
    if (stretched_) SDL_DestroyTexture(stretched_);
    stretched_ = nullptr;
    shared_.reset();
    sharedKey_ = noSharedKey_ = CanvasKey{};
    turns_.Clear();
    forget_.clear();
}

// The window system lost what the window showed: the next present sends it whole.
int DamageCompositor::WatchExposure(void* self, SDL_Event* e)
{
    if (e->type == SDL_WINDOWEVENT) {
        switch (e->window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            static_cast<DamageCompositor*>(self)->wholePresentDue_ = true;
            break;
        default:
            break;
        }
    }
    return 0;
}

void DamageCompositor::ResetOccurrences(const FrameRecord& f)
{
    for (const DrawRecord& d : f.draws) {
        if (d.sprite >= 0 && static_cast<std::size_t>(d.sprite) < occurrences_.size()) occurrences_[d.sprite] = 0;
    }
}

void DamageCompositor::Clear(SDL_Color colour, const SDL_Rect& area, int w, int h)
{
    ResetOccurrences(frame_);
    frame_.cleared = true;
    frame_.clear = colour;
    frame_.area = area;
    frame_.draws.clear();
    screenW_ = w;
    screenH_ = h;
}

void DamageCompositor::Record(int sprite, const Picture& picture, SDL_Texture* texture, const SDL_Rect& dst,
                              double angle, const std::shared_ptr<const TileMap>& tiles, bool linear)
{
    // A software renderer's streaming texture lends the pixels it holds.
    void* pixels = nullptr;
    int pitch = 0, tw = 0, th = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0 ||
        SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    SDL_UnlockTexture(texture);
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(texture, &mode);
    const PixelSource from{static_cast<const std::uint8_t*>(pixels), pitch, tw, th, mode == SDL_BLENDMODE_NONE};
    DrawRecord d;
    d.sprite = sprite;
    if (sprite >= 0) {
        if (static_cast<std::size_t>(sprite) >= occurrences_.size()) occurrences_.resize(sprite + 1, 0);
        d.occurrence = occurrences_[sprite]++;
    }
    d.picture = &picture;
    d.version = picture.version;
    d.texture = texture;
    d.dst = dst;
    d.angle = angle;
    d.tiles = tiles;
    if (!Place(d, from, linear, texture)) return;
    frame_.draws.push_back(std::move(d));
}

// What the draw composes and where: a turned picture from the cache, or the
// texture's own pixels; false when nothing of it shows.
bool DamageCompositor::Place(DrawRecord& d, const PixelSource& from, bool linear, SDL_Texture* texture)
{
    SDL_Rect box = d.dst;
    if (d.angle != 0.0) {
        const TurnedPixels* turned = turns_.Turned(d.picture, d.version, from, d.dst.w, d.dst.h, d.angle, linear);
        if (!turned) return false;
        d.kind = DrawKind::premultiplied;
        d.pixels = reinterpret_cast<const std::uint8_t*>(turned->pixels.data());
        d.pitch = turned->w * 4;
        d.w = turned->w;
        d.h = turned->h;
        box = SDL_Rect{d.dst.x + turned->x, d.dst.y + turned->y, turned->w, turned->h};
    } else {
        const bool unscaled = from.w == d.dst.w && from.h == d.dst.h;
        d.kind = unscaled ? DrawKind::straight : DrawKind::scaled;
        d.pixels = from.pixels;
        d.pitch = from.pitch;
        d.w = from.w;
        d.h = from.h;
        d.opaque = from.opaque;
        SDL_ScaleMode scale = SDL_ScaleModeNearest;
        SDL_GetTextureScaleMode(texture, &scale);
        d.linear = scale != SDL_ScaleModeNearest;
    }
    d.x = box.x;
    d.y = box.y;
    const SDL_Rect screen{0, 0, screenW_, screenH_};
    SDL_Rect onScreen{0, 0, 0, 0};
    d.bounds = SDL_Rect{0, 0, 0, 0};
    if (Intersect(box, screen, onScreen)) Intersect(onScreen, frame_.area, d.bounds);
    return true;
}

void DamageCompositor::Retire(Picture& p)
{
    if (!on_) return;
    if (p.texture) retired_.push_back(p.texture);
    for (auto& entry : p.scaled) retired_.push_back(entry.second);
    p.texture = nullptr;
    p.scaled.clear();
    p.scaledTiles.clear();
    forget_.push_back(&p);
}

void DamageCompositor::RetireAll(SpriteStore& sprites)
{
    sprites.ForEachPicture([this](Picture& p) { Retire(p); });
}

void DamageCompositor::ForgetTextures()
{
    retired_.clear();
    stretched_ = nullptr;
    ForgetShown();
    frame_.draws.clear();
}

// Composes the rectangles whose pixels change from the frame on the screen
// to this one, each from the clear colour and every draw of this frame that
// reaches into it, in order, and sends those.
void DamageCompositor::Present(ScreenWindow& window)
{
    Canvas canvas;
    if (!TakeCanvas(window, canvas)) {
        Drop(window.renderer);
        return;
    }
    const bool whole =
        wholePresentDue_ || canvas.plane.pixels != lastCanvas_ || canvas.plane.w != lastW_ || canvas.plane.h != lastH_;
    if (whole) {
        damage_.rects.assign(1, SDL_Rect{0, 0, screenW_, screenH_});
    } else {
        DamagedRects(shown_, frame_, screenW_, screenH_, damage_);
    }
    tiled_.clear();
    for (std::size_t j = 0; j < frame_.draws.size(); ++j) {
        const DrawRecord& d = frame_.draws[j];
        if (Tiled(d) || (d.kind == DrawKind::straight && d.opaque)) tiled_.push_back(j);
    }
    grid_.Build(frame_.draws, screenW_, screenH_);
    const SDL_Rect plane{0, 0, canvas.plane.w, canvas.plane.h};
    for (SDL_Rect& r : damage_.rects) {
        if (!Intersect(r, plane, r)) r = SDL_Rect{0, 0, 0, 0};
        if (r.w > 0 && r.h > 0) Compose(canvas.plane, r);
    }
    Send(window, canvas, whole);
    wholePresentDue_ = false;
    lastCanvas_ = canvas.plane.pixels;
    lastW_ = canvas.plane.w;
    lastH_ = canvas.plane.h;
    ResetOccurrences(frame_);
    // The frame composed is the one on the screen now; the one that was
    // keeps its room for the next frame's draws.
    std::swap(shown_, frame_);
    Drop(window.renderer);
}

// The window's own pixels: shared with the window system where it can
// (shared), else SDL's window surface where it lends 32-bit pixels.
bool DamageCompositor::WindowPixels(ScreenWindow& window, PixelPlane& all, bool& shared)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window.window, &w, &h);
    const CanvasKey key{window.window, w, h};
    if (shared_ && !(sharedKey_ == key)) shared_.reset();
    if (!shared_ && !(noSharedKey_ == key)) {
        shared_ = OpenSharedCanvas(window.window, w, h);
        sharedKey_ = key;
        // Nothing of it has been sent yet.
        wholePresentDue_ = true;
        if (!shared_) noSharedKey_ = key;
    }
    if (shared_ && !shared_->Ready()) {
        shared_.reset();
        noSharedKey_ = key;
        wholePresentDue_ = true;
    }
    shared = shared_ != nullptr;
    if (shared_) {
        all = PixelPlane{shared_->Pixels(), shared_->Pitch(), shared_->Width(), shared_->Height()};
        return true;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window.window);
    if (!Writable(surface)) return false;
    all = PixelPlane{static_cast<std::uint8_t*>(surface->pixels), surface->pitch, surface->w, surface->h};
    return true;
}

bool DamageCompositor::CanvasPixels(ScreenWindow& window, std::uint8_t*& pixels, std::size_t& bytes)
{
    PixelPlane all;
    bool shared = false;
    if (!on_ || !WindowPixels(window, all, shared)) return false;
    pixels = all.pixels;
    bytes = static_cast<std::size_t>(all.pitch) * static_cast<std::size_t>(all.h);
    return true;
}

// Where this frame is composed: the window's pixels where the screen shows
// unscaled and the window lends them, else the texture stretched into it.
bool DamageCompositor::TakeCanvas(ScreenWindow& window, Canvas& canvas)
{
    const SDL_Rect shown = window.windowed && !window.scaledDown ? window.ShownArea() : SDL_Rect{0, 0, 0, 0};
    const bool unscaled = !window.windowed || window.scaledDown || (shown.w == screenW_ && shown.h == screenH_);
    PixelPlane all;
    if (unscaled && WindowPixels(window, all, canvas.shared) && shown.x >= 0 && shown.y >= 0 && shown.x < all.w &&
        shown.y < all.h) {
        canvas.plane = PixelPlane{all.pixels + shown.y * all.pitch + shown.x * 4, all.pitch,
                                  std::min(screenW_, all.w - shown.x), std::min(screenH_, all.h - shown.y)};
        canvas.x = shown.x;
        canvas.y = shown.y;
        return true;
    }
    int w = 0, h = 0;
    if (stretched_ && (SDL_QueryTexture(stretched_, nullptr, nullptr, &w, &h) != 0 || w != screenW_ || h != screenH_)) {
        SDL_DestroyTexture(stretched_);
        stretched_ = nullptr;
    }
    if (!stretched_) {
        stretched_ = SDL_CreateTexture(window.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       std::max(1, screenW_), std::max(1, screenH_));
        if (!stretched_) return false;
        SDL_SetTextureBlendMode(stretched_, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(stretched_, SDL_ScaleModeLinear);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(stretched_, nullptr, &pixels, &pitch) != 0) return false;
    canvas.plane = PixelPlane{static_cast<std::uint8_t*>(pixels), pitch, screenW_, screenH_};
    canvas.texture = stretched_;
    return true;
}

// The last draw that covers r wholly with opaque pixels (an opaque picture,
// or the opaque tiles of a tiled one): nothing before it shows there. kNoDraw
// when there is none.
std::size_t DamageCompositor::FirstShown(const SDL_Rect& r) const
{
    if (!Inside(r, frame_.area)) return kNoDraw;
    for (auto it = tiled_.rbegin(); it != tiled_.rend(); ++it) {
        const DrawRecord& d = frame_.draws[*it];
        if (d.kind == DrawKind::straight && d.opaque) {
            if (Inside(r, d.bounds)) return *it;
            continue;
        }
        const SDL_Rect open = Uncovered(r, d);
        if (open.w <= 0 || open.h <= 0) return *it;
    }
    return kNoDraw;
}

void DamageCompositor::FillBackground(const PixelPlane& plane, const SDL_Rect& r) const
{
    if (!frame_.cleared) return;
    const std::uint32_t rgb = static_cast<std::uint32_t>(frame_.clear.r) << 16 |
                              static_cast<std::uint32_t>(frame_.clear.g) << 8 | frame_.clear.b;
    if (Inside(r, frame_.area)) {
        FillPixels(plane, r, rgb);
        return;
    }
    FillPixels(plane, r, 0);
    SDL_Rect inside{0, 0, 0, 0};
    if (Intersect(r, frame_.area, inside)) FillPixels(plane, inside, rgb);
}

bool DrawGrid::SpanOf(const SDL_Rect& r, Span& span) const
{
    SDL_Rect inside{0, 0, 0, 0};
    if (!Intersect(r, SDL_Rect{0, 0, columns_ * kCell, rows_ * kCell}, inside)) return false;
    span =
        Span{inside.x / kCell, (inside.x + inside.w - 1) / kCell, inside.y / kCell, (inside.y + inside.h - 1) / kCell};
    return true;
}

void DrawGrid::Build(const std::vector<DrawRecord>& draws, int w, int h)
{
    columns_ = std::max(0, (w + kCell - 1) / kCell);
    rows_ = std::max(0, (h + kCell - 1) / kCell);
    const std::size_t cells = static_cast<std::size_t>(columns_) * rows_;
    start_.assign(cells + 1, 0);
    everywhere_.clear();
    // Counted first, then placed: each square's draws in one run, in order.
    // A draw over more squares than a gathered rectangle reaches (the
    // backdrop, the room) is kept once for all of them.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < draws.size(); ++k) {
            Span s{};
            if (!SpanOf(draws[k].bounds, s)) continue;
            if ((s.c1 - s.c0 + 1) * (s.r1 - s.r0 + 1) > kMostCells) {
                if (pass == 0) everywhere_.push_back(static_cast<std::uint32_t>(k));
                continue;
            }
            for (int row = s.r0; row <= s.r1; ++row) {
                for (int col = s.c0; col <= s.c1; ++col) {
                    const std::size_t cell = static_cast<std::size_t>(row) * columns_ + col;
                    if (pass == 0) {
                        ++start_[cell + 1];
                    } else {
                        draws_[fill_[cell]++] = static_cast<std::uint32_t>(k);
                    }
                }
            }
        }
        if (pass == 0) {
            for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
            fill_.assign(start_.begin(), start_.end() - 1);
            draws_.resize(start_.back());
        }
    }
}

bool DrawGrid::Gather(const SDL_Rect& r, std::vector<std::size_t>& near) const
{
    near.clear();
    Span s{};
    if (!SpanOf(r, s)) return true;
    if ((s.c1 - s.c0 + 1) * (s.r1 - s.r0 + 1) > kMostCells) return false;
    auto begin = [this](std::size_t cell) { return draws_.begin() + static_cast<std::ptrdiff_t>(start_[cell]); };
    if (s.c0 == s.c1 && s.r0 == s.r1) {
        // Two runs in the frame's order, each draw in one of them.
        const std::size_t cell = static_cast<std::size_t>(s.r0) * columns_ + s.c0;
        std::merge(everywhere_.begin(), everywhere_.end(), begin(cell), begin(cell + 1), std::back_inserter(near));
        return true;
    }
    near.insert(near.end(), everywhere_.begin(), everywhere_.end());
    for (int row = s.r0; row <= s.r1; ++row) {
        for (int col = s.c0; col <= s.c1; ++col) {
            const std::size_t cell = static_cast<std::size_t>(row) * columns_ + col;
            near.insert(near.end(), begin(cell), begin(cell + 1));
        }
    }
    // A draw over several of the squares is there once.
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    return true;
}

void DamageCompositor::Compose(const PixelPlane& plane, const SDL_Rect& r)
{
    const std::size_t first = FirstShown(r);
    if (first == kNoDraw) FillBackground(plane, r);
    const std::size_t from = first == kNoDraw ? 0 : first;
    if (grid_.Gather(r, near_)) {
        for (std::size_t k : near_) {
            if (k >= from) ComposeDraw(plane, r, frame_.draws[k]);
        }
        return;
    }
    for (std::size_t k = from; k < frame_.draws.size(); ++k) ComposeDraw(plane, r, frame_.draws[k]);
}

void DamageCompositor::ComposeDraw(const PixelPlane& plane, const SDL_Rect& r, const DrawRecord& d) const
{
    SDL_Rect reach{0, 0, 0, 0};
    if (!Intersect(d.bounds, r, reach)) return;
    // Wholly transparent here: blending it changes nothing.
    if (Tiled(d) && Unseen(reach, d)) return;
    const PixelSource from{d.pixels, d.pitch, d.w, d.h, d.opaque};
    switch (d.kind) {
    case DrawKind::straight:
        if (Tiled(d) && !d.opaque) {
            BlendByTiles(plane, reach, d);
        } else {
            BlendStraight(plane, reach, from, d.x, d.y);
        }
        break;
    case DrawKind::premultiplied:
        BlendPremultiplied(plane, reach, from, d.x, d.y);
        break;
    case DrawKind::scaled:
        BlendScaled(plane, reach, from, d.dst, d.linear);
        break;
    }
}

// A tiled draw's part reach, run of tiles by run of tiles alike along each
// row of tiles: wholly transparent ones left out, opaque ones copied, the
// rest blended (the room's wall is copied, its window panes left out).
void DamageCompositor::BlendByTiles(const PixelPlane& plane, const SDL_Rect& reach, const DrawRecord& d)
{
    const TileMap& m = *d.tiles;
    const int t = TileMap::kTile;
    const int c0 = (reach.x - d.dst.x) / t, c1 = (reach.x + reach.w - 1 - d.dst.x) / t;
    const int r0 = (reach.y - d.dst.y) / t, r1 = (reach.y + reach.h - 1 - d.dst.y) / t;
    auto kind = [&m](int row, int col) {
        const std::size_t i = static_cast<std::size_t>(row) * m.columns + col;
        return m.clearTiles[i] ? 0 : m.opaqueTiles[i] ? 1 : 2;
    };
    for (int row = r0; row <= r1; ++row) {
        for (int col = c0; col <= c1;) {
            const int k = kind(row, col);
            int end = col + 1;
            while (end <= c1 && kind(row, end) == k) ++end;
            const SDL_Rect run{d.dst.x + col * t, d.dst.y + row * t, (end - col) * t, t};
            SDL_Rect part{0, 0, 0, 0};
            if (k != 0 && Intersect(run, reach, part)) {
                BlendStraight(plane, part, PixelSource{d.pixels, d.pitch, d.w, d.h, k == 1}, d.x, d.y);
            }
            col = end;
        }
    }
}

void DamageCompositor::Send(ScreenWindow& window, const Canvas& canvas, bool whole)
{
    if (canvas.texture) {
        SDL_UnlockTexture(canvas.texture);
        if (damage_.rects.empty() && !whole) return;
        SDL_Renderer* renderer = window.renderer;
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const SDL_Rect shown = window.ShownArea();
        SDL_RenderCopy(renderer, canvas.texture, nullptr, &shown);
        SDL_RenderPresent(renderer);
        return;
    }
    if (whole && !canvas.shared) {
        SDL_UpdateWindowSurface(window.window);
        return;
    }
    // Cut to the window as SDL now knows it: a window made smaller has pixels
    // of its old size until the next frame, and SDL sends a rectangle past
    // the window's edge with a negative width, which the X server refuses.
    int w = 0, h = 0;
    SDL_GetWindowSize(window.window, &w, &h);
    const SDL_Rect inWindow{0, 0, w, h};
    sent_.clear();
    if (whole) {
        sent_.push_back(SDL_Rect{0, 0, shared_->Width(), shared_->Height()});
    } else {
        for (const SDL_Rect& r : damage_.rects) {
            SDL_Rect cut{0, 0, 0, 0};
            if (Intersect(SDL_Rect{r.x + canvas.x, r.y + canvas.y, r.w, r.h}, inWindow, cut)) sent_.push_back(cut);
        }
    }
    if (sent_.empty()) return;
    if (canvas.shared) {
        shared_->Send(sent_.data(), static_cast<int>(sent_.size()));
    } else {
        SDL_UpdateWindowSurfaceRects(window.window, sent_.data(), static_cast<int>(sent_.size()));
    }
}

void DamageCompositor::Drop(SDL_Renderer* renderer)
{
    if (!on_) return;
    (void)renderer;
    for (SDL_Texture* t : retired_) SDL_DestroyTexture(t);
    retired_.clear();
    // The turns of pictures that changed go once no frame draws them.
    for (const Picture* p : forget_) turns_.Forget(p);
    forget_.clear();
    turns_.FrameDone();
    frame_.cleared = false;
    ResetOccurrences(frame_);
    frame_.draws.clear();
}

} // namespace platform
