// The SDL screen's workers: pictures decoded ahead while the screen opens, large pictures scaled ahead.
#include "platform/sdl/sdl_workers.h"

#include "platform/sdl/sdl_sprites.h"

#include <algorithm>
#include <memory>
#include <system_error>

namespace platform {

void DecodeAhead::Start(const std::vector<const std::uint8_t*>& pictures)
{
    for (auto it = running_.begin(); it != running_.end();) {
        if (std::find(pictures.begin(), pictures.end(), it->first) != pictures.end()) {
            ++it;
            continue;
        }
        if (it->second.valid()) it->second.wait();
        it = running_.erase(it);
    }
    for (const std::uint8_t* png : pictures) {
        if (!png || running_.count(png)) continue;
        try {
            running_[png] = std::async(std::launch::async, [png] {
                Result result;
                result.loaded = LoadSpritePixels(png, result.image);
                return result;
            });
        } catch (const std::system_error&) {
            // No thread to be had: this picture and the rest are decoded
            // when they are loaded.
            running_.erase(png);
            break;
        }
    }
}

bool DecodeAhead::Take(const std::uint8_t* png, bool& loaded, DecodedImage& image)
{
    auto early = running_.find(png);
    if (early == running_.end()) return false;
    Result result = early->second.get();
    running_.erase(early);
    loaded = result.loaded;
    image = std::move(result.image);
    return true;
}

void DecodeAhead::Join()
{
    for (auto& entry : running_) {
        if (entry.second.valid()) entry.second.wait();
    }
    running_.clear();
}

bool ScaleAhead(Picture& picture, int w, int h, std::function<ScaledCopy()> scale)
{
    // One scaling after another: each holds a picture's decoded pixels
    // besides its copy, and together they would hold every picture twice.
    static std::shared_future<void> last;
    const auto key = std::make_pair(w, h);
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> next = done->get_future().share();
    try {
        picture.scaling[key] = std::async(std::launch::async, [before = last, done, scale = std::move(scale)] {
            if (before.valid()) before.wait();
            struct Done {
                std::promise<void>& promise;
                ~Done() { promise.set_value(); }
            } told{*done};
            return scale();
        });
    } catch (const std::system_error&) {
        picture.scaling.erase(key);
        return false;
    }
    last = next;
    return true;
}

} // namespace platform
