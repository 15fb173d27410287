// The runtime's image-decoder registry and the two loads that go through it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/large_blocks.h"

namespace platform {

// What the runtime and a decoder share during one load. Cleared at every load.
struct DecoderState {
    const std::uint8_t* sourceAddress = nullptr;
    std::int32_t sourceLength = 0; // the most bytes that may be read
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;       // bits per pixel that decode writes
    std::int32_t sourceDepth = 0; // bits per pixel of the source image
    std::int32_t frameCount = 0;
    std::uintptr_t privateArea[8] = {}; // zeroed before each decoder's check
    // Set non-zero by a decoder whose check or decode could not have the
    // memory it needed: the load then fails for that, not for the data.
    std::int32_t outOfMemory = 0;
};

// A registered decoder. check returns non-zero when it accepts the data;
// decode writes height rows of width pixels, pitch bytes apart (flags bit 1:
// bottom-up); release drops whatever check kept.
struct DecoderEntry {
    std::int32_t (*check)(DecoderState* state) = nullptr;
    std::int32_t (*decode)(DecoderState* state, std::uint8_t* destination, std::int32_t pitch,
                           std::int32_t flags) = nullptr;
    std::int32_t (*release)(DecoderState* state) = nullptr;
    std::uint32_t tag = 0;
};

// Appends the entry to the list of decoders (after the built-in BMP decoder).
void RegisterDecoder(const DecoderEntry& entry);
// The tags of the registered decoders, in the order a load asks them.
std::vector<std::uint32_t> RegisteredDecoderTags();

constexpr std::int32_t kSpriteLoadBound = 10000000;
constexpr std::int32_t kImageLoadBound = 2147483647;

// Why a load made nothing.
enum class LoadFailure {
    None,
    NotAccepted, // no decoder accepts the data
    OutOfMemory, // the pixels, or a decoder's own work, could not have the memory they need
};

// 32-bit blue, green, red, alpha pixels with straight alpha.
struct DecodedImage {
    int width = 0;
    int height = 0;
    int pitch = 0;         // bytes between rows, 4 x width
    bool bottomUp = false; // first image row stored last
    std::uint32_t tag = 0; // the accepting decoder's tag
    PixelBytes pixels;
    LoadFailure failure = LoadFailure::None; // why a load that returned false made nothing
};

// The words a report gives for a failure.
inline const char* LoadFailureText(LoadFailure failure)
{
    return failure == LoadFailure::OutOfMemory ? "out of memory" : "no decoder accepts it";
}

// A sprite load: bound 10,000,000 bytes, decode flags 0, rows top-down.
// False (and nothing held, out.failure saying why) when no decoder accepts
// the data or there is not memory enough for it.
bool LoadSpritePixels(const std::uint8_t* data, DecodedImage& out);
// The size a sprite load would decode, from the accepting decoder's check
// alone; false when no decoder accepts the data.
bool SpritePixelsSize(const std::uint8_t* data, int& width, int& height);
// An image load: bound 2,147,483,647 bytes, a bottom-up 32-bit bitmap, flags 2.
bool LoadImagePixels(const std::uint8_t* data, DecodedImage& out);

// The same two loads with a caller-chosen bound instead of the fixed one, for
// callers that know how many bytes the data has (tests, fuzz targets): the
// decoders are offered at most that many bytes.
bool LoadSpritePixelsBounded(const std::uint8_t* data, std::int32_t bound, DecodedImage& out);
bool LoadImagePixelsBounded(const std::uint8_t* data, std::int32_t bound, DecodedImage& out);

} // namespace platform
