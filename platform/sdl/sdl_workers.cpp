// The SDL screen's workers: pictures decoded ahead while the screen opens, large pictures scaled ahead.
#include "platform/sdl/sdl_workers.h"

#include <algorithm>
#include <chrono>

#include "platform/sdl/sdl_sprites.h"
#include "platform/threads.h"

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
        std::future<Result> decode = StartThread([png] {
            Result result;
            result.loaded = LoadPicturePixels(png, result.image);
            return result;
        });
        // No thread to be had: this picture and the rest are decoded when
        // they are loaded.
        if (!decode.valid()) break;
        running_[png] = std::move(decode);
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

std::shared_future<void>& LastScaling()
{
    static std::shared_future<void> last;
    return last;
}

bool ScalingUnderway()
{
    const std::shared_future<void>& last = LastScaling();
    return last.valid() && last.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void WaitForScalings()
{
    if (LastScaling().valid()) LastScaling().wait();
}

} // namespace platform
