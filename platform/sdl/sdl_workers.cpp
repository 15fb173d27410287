// The SDL screen's workers: pictures decoded ahead while the screen opens, large pictures scaled ahead.
#include "platform/sdl/sdl_workers.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "platform/file_pages.h"
#include "platform/threads.h"

namespace platform {

std::size_t PngFileLength(const std::uint8_t* png, std::size_t bound)
{
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!png || bound < 8 || std::memcmp(png, kSignature, 8) != 0) return 0;
    std::size_t at = 8;
    // Each chunk: its length (4 bytes, big-endian), type (4), data, CRC (4).
    while (bound - at >= 12) {
        const std::uint8_t* chunk = png + at;
        const std::size_t length = (std::size_t{chunk[0]} << 24) | (std::size_t{chunk[1]} << 16) |
                                   (std::size_t{chunk[2]} << 8) | std::size_t{chunk[3]};
        if (length > bound - at - 12) return 0;
        // A chunk's type is four ASCII letters: anything else is no chunk.
        for (int i = 4; i < 8; ++i) {
            if (!std::isalpha(chunk[i])) return 0;
        }
        at += 12 + length;
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) return at;
    }
    return 0;
}

bool LoadPicturePixels(const std::uint8_t* png, DecodedImage& image)
{
    const bool loaded = LoadSpritePixels(png, image);
    // Only a file just decoded whole is walked to its end.
    const std::size_t length = loaded ? PngFileLength(png, kSpriteLoadBound) : 0;
    if (length > 0) LetFilePagesGo(png, length);
    return loaded;
}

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
