// Inside the SDL backend: damage-only drawing, a frame recorded and only the rectangles that change composed and sent.
#pragma once

#include <SDL.h>

#include <map>
#include <vector>

#include "platform/sdl/sdl_damage.h"
#include "platform/sdl/sdl_sprites.h"
#include "platform/sdl/sdl_window.h"

namespace platform {

// Where the pixels stay between frames (SDL's software renderer, into the
// window's own surface or the windowed screen's texture), a frame's clear
// and draws are only recorded; at the present, the rectangles whose pixels
// change from the frame on the screen (DamagedRects) are composed again from
// the record and sent to the window system, and nothing else.
class DamageCompositor {
public:
    // A screen opened: on asks for damage-only drawing. The first present
    // sends the whole window.
    void Start(bool on);
    void Stop();
    bool Active() const { return on_; }

    // The frame starts again from this colour.
    void Clear(SDL_Color colour);
    // One draw of the frame; the texture stays alive until the frame is
    // presented or dropped (see Retire).
    void Record(int sprite, const Picture& picture, SDL_Texture* texture, const SDL_Rect& dst, double angle,
                const std::shared_ptr<const TileMap>& tiles, int screenW, int screenH);
    // The picture's textures, which this frame's draws may still show, are
    // destroyed once it is presented; the picture makes new ones.
    void Retire(Picture& p);
    void RetireAll(SpriteStore& sprites);
    // What the screen shows is no longer known: the next frame is composed whole.
    void ForgetShown() { shown_ = FrameRecord{}; }
    // The renderer lost its textures (also those retired).
    void ForgetTextures();

    // Composes the changed rectangles of window's screen and presents them.
    void Present(ScreenWindow& window);
    // Forgets the frame being recorded (also a frame that was not shown).
    void Drop(SDL_Renderer* renderer);

private:
    static int WatchExposure(void* self, SDL_Event* e);
    bool Covered(const SDL_Rect& r, const std::vector<std::size_t>& tiled, std::size_t first) const;

    bool on_ = false;
    bool wholePresentDue_ = false;
    bool exposeWatch_ = false;
    FrameRecord frame_;  // being recorded
    FrameRecord shown_;  // on the screen
    std::map<int, int> occurrences_;
    std::vector<SDL_Texture*> retired_;  // destroyed after the present
};

} // namespace platform
