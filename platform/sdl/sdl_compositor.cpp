// The SDL screen's damage compositor: the frame's draws recorded, the changed rectangles composed again and presented.
#include "platform/sdl/sdl_compositor.h"

namespace platform {

void DamageCompositor::Start(bool on)
{
    on_ = on;
    frame_ = FrameRecord{};
    shown_ = FrameRecord{};
    occurrences_.clear();
    wholePresentDue_ = true;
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

void DamageCompositor::Clear(SDL_Color colour)
{
    frame_.cleared = true;
    frame_.clear = colour;
    frame_.draws.clear();
    occurrences_.clear();
}

void DamageCompositor::Record(int sprite, const Picture& picture, SDL_Texture* texture, const SDL_Rect& dst,
                              double angle, const std::shared_ptr<const TileMap>& tiles, int screenW, int screenH)
{
    DrawRecord d;
    d.sprite = sprite;
    d.occurrence = occurrences_[sprite]++;
    d.picture = &picture;
    d.version = picture.version;
    d.texture = texture;
    d.dst = dst;
    d.angle = angle;
    d.bounds = DrawBounds(dst, angle, screenW, screenH);
    d.tiles = tiles;
    frame_.draws.push_back(d);
}

void DamageCompositor::Retire(Picture& p)
{
    if (!on_) return;
    if (p.texture) retired_.push_back(p.texture);
    for (auto& entry : p.scaled) retired_.push_back(entry.second);
    p.texture = nullptr;
    p.scaled.clear();
    p.scaledTiles.clear();
}

void DamageCompositor::RetireAll(SpriteStore& sprites)
{
    sprites.ForEachPicture([this](Picture& p) { Retire(p); });
}

void DamageCompositor::ForgetTextures()
{
    retired_.clear();
    shown_ = FrameRecord{};
    frame_.draws.clear();
}

// Composes again the rectangles whose pixels change from the frame on the
// screen to this one, each from the clear colour and every draw of this
// frame that reaches into it, in order, and presents those.
void DamageCompositor::Present(ScreenWindow& window)
{
    SDL_Renderer* renderer = window.renderer;
    std::vector<SDL_Rect> rects = DamagedRects(shown_, frame_, window.width, window.height);
    // After an exposure or a change of size the pixels kept may be gone.
    if (wholePresentDue_) rects = {SDL_Rect{0, 0, window.width, window.height}};
    std::vector<std::size_t> tiled;
    for (std::size_t j = 0; j < frame_.draws.size(); ++j) {
        if (Tiled(frame_.draws[j])) tiled.push_back(j);
    }
    for (const SDL_Rect& r : rects) {
        SDL_RenderSetClipRect(renderer, &r);
        // The clear colour shows only where no opaque picture covers it.
        SDL_SetRenderDrawColor(renderer, frame_.clear.r, frame_.clear.g, frame_.clear.b, 255);
        if (frame_.cleared && !Covered(r, tiled, 0)) SDL_RenderFillRect(renderer, &r);
        for (std::size_t k = 0; k < frame_.draws.size(); ++k) {
            const DrawRecord& d = frame_.draws[k];
            SDL_Rect reach{0, 0, 0, 0};
            if (!SDL_IntersectRect(&d.bounds, &r, &reach)) continue;
            // A draw that is wholly transparent here, or that a later opaque
            // draw hides wholly here, changes nothing.
            if (Tiled(d) && Unseen(reach, d)) continue;
            if (!Covered(reach, tiled, k + 1)) window.Draw(d.texture, d.dst, d.angle);
        }
    }
    SDL_RenderSetClipRect(renderer, nullptr);
    if (window.windowed) {
        if (!rects.empty()) window.StretchIntoWindow();
    } else {
        SDL_RenderFlush(renderer);
        if (wholePresentDue_) {
            SDL_UpdateWindowSurface(window.window);
        } else if (!rects.empty()) {
            SDL_UpdateWindowSurfaceRects(window.window, rects.data(), static_cast<int>(rects.size()));
        }
    }
    wholePresentDue_ = false;
    // A frame drawn over whatever was there leaves pixels nothing is known of.
    shown_ = frame_.cleared ? frame_ : FrameRecord{};
    Drop(renderer);
}

// Whether one of this frame's tiled draws (listed in tiled) from draw first
// on covers r wholly with opaque tiles.
bool DamageCompositor::Covered(const SDL_Rect& r, const std::vector<std::size_t>& tiled, std::size_t first) const
{
    for (std::size_t j : tiled) {
        if (j < first) continue;
        const SDL_Rect open = Uncovered(r, frame_.draws[j]);
        if (open.w <= 0 || open.h <= 0) return true;
    }
    return false;
}

void DamageCompositor::Drop(SDL_Renderer* renderer)
{
    if (!on_) return;
    SDL_RenderFlush(renderer);
    for (SDL_Texture* t : retired_) SDL_DestroyTexture(t);
    retired_.clear();
    frame_.cleared = false;
    frame_.draws.clear();
    occurrences_.clear();
}

} // namespace platform
