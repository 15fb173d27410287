// The runtime's image-decoder registry, its built-in BMP decoder, and the sprite and image loads.
#include "platform/decoders.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace platform {
namespace {

// ---- Built-in BMP decoder: uncompressed (BI_RGB) 24- and 32-bit bitmaps ----

constexpr std::uint32_t kBmpTag = 0x00504D42; // "BMP"
constexpr std::int64_t kBmpFileHeaderSize = 14;
constexpr std::int64_t kBmpInfoHeaderSize = 40;

std::uint32_t ReadLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t ReadLe16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// What the BMP check learns and the decode needs. Kept in the private area as plain words.
struct BmpLayout {
    std::int64_t pixelOffset = 0; // where the first stored row starts
    std::int64_t rowBytes = 0;    // stored row size, padded to 4 bytes
    std::int32_t width = 0;
    std::int32_t height = 0;       // always positive
    std::int32_t bitsPerPixel = 0; // 24 or 32
    bool topDown = false;          // the file stores the first image row first
};

// Reads the headers; false when the data is not a bitmap this decoder can read
// entirely inside the bound and inside the size the file itself declares.
bool ReadBmpLayout(const std::uint8_t* data, std::int64_t bound, BmpLayout& layout)
{
    if (data == nullptr || bound < kBmpFileHeaderSize + kBmpInfoHeaderSize) return false;
    if (data[0] != 'B' || data[1] != 'M') return false;
    const std::int64_t fileSize = ReadLe32(data + 2);
    const std::int64_t pixelOffset = ReadLe32(data + 10);
    const std::uint8_t* info = data + kBmpFileHeaderSize;
    const std::int64_t infoSize = ReadLe32(info);
    const std::int32_t width = static_cast<std::int32_t>(ReadLe32(info + 4));
    const std::int32_t height = static_cast<std::int32_t>(ReadLe32(info + 8));
    const std::uint16_t planes = ReadLe16(info + 12);
    const std::uint16_t bitsPerPixel = ReadLe16(info + 14);
    const std::uint32_t compression = ReadLe32(info + 16);

    if (fileSize > bound || fileSize < kBmpFileHeaderSize + kBmpInfoHeaderSize) return false;
    if (infoSize < kBmpInfoHeaderSize || planes != 1 || compression != 0) return false;
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return false;
    if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) return false;
    if (static_cast<std::int64_t>(width) * 4 > std::numeric_limits<std::int32_t>::max()) return false;
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    const std::int64_t rowBytes = (static_cast<std::int64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    if (pixelOffset < kBmpFileHeaderSize + infoSize || pixelOffset + rowBytes * rows > fileSize) return false;

    layout.pixelOffset = pixelOffset;
    layout.rowBytes = rowBytes;
    layout.width = width;
    layout.height = static_cast<std::int32_t>(rows);
    layout.bitsPerPixel = bitsPerPixel;
    layout.topDown = height < 0;
    return true;
}

std::int32_t CheckBmp(DecoderState* state)
{
    BmpLayout layout;
    if (!ReadBmpLayout(state->sourceAddress, state->sourceLength, layout)) return 0;
    state->width = layout.width;
    state->height = layout.height;
    // A 24-bit bitmap has no alpha, so the runtime treats its pixels as opaque.
    state->depth = layout.bitsPerPixel;
    state->sourceDepth = layout.bitsPerPixel;
    return 1;
}

// Always writes 4 bytes per pixel; a 24-bit source leaves alpha 0, which the
// runtime replaces for a depth below 32.
std::int32_t DecodeBmp(DecoderState* state, std::uint8_t* destination, std::int32_t pitch, std::int32_t flags)
{
    BmpLayout layout;
    if (destination == nullptr || !ReadBmpLayout(state->sourceAddress, state->sourceLength, layout)) return 0;
    const bool bottomUp = (flags & 2) != 0;
    const int bytesPerPixel = layout.bitsPerPixel / 8;
    for (std::int32_t y = 0; y < layout.height; ++y) {
        const std::int64_t storedRow = layout.topDown ? y : layout.height - 1 - y;
        const std::uint8_t* src = state->sourceAddress + layout.pixelOffset + storedRow * layout.rowBytes;
        const std::int64_t destRow = bottomUp ? layout.height - 1 - y : y;
        std::uint8_t* dst = destination + destRow * pitch;
        for (std::int32_t x = 0; x < layout.width; ++x) {
            dst[4 * x + 0] = src[bytesPerPixel * x + 0];
            dst[4 * x + 1] = src[bytesPerPixel * x + 1];
            dst[4 * x + 2] = src[bytesPerPixel * x + 2];
            dst[4 * x + 3] = bytesPerPixel == 4 ? src[4 * x + 3] : 0;
        }
    }
    return 1;
}

std::int32_t ReleaseBmp(DecoderState*)
{
    return 0; // the check keeps nothing
}

// ---- The registry ----

struct Registry {
    std::vector<DecoderEntry> decoders;
    Registry()
    {
        // The runtime's own decoder is registered during its initialisation, so it is asked first.
        DecoderEntry bmp;
        bmp.check = CheckBmp;
        bmp.decode = DecodeBmp;
        bmp.release = ReleaseBmp;
        bmp.tag = kBmpTag;
        decoders.push_back(bmp);
    }
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// One state per thread, filled anew at every load.
thread_local DecoderState tLoadState;

// The check step of a load: the accepting decoder, or null when every check refused.
const DecoderEntry* FindDecoder(const std::uint8_t* data, std::int32_t bound, DecoderState& state)
{
    state = DecoderState{};
    state.sourceAddress = data;
    state.sourceLength = bound;
    state.frameCount = 1;
    for (const DecoderEntry& entry : TheRegistry().decoders) {
        std::memset(state.privateArea, 0, sizeof state.privateArea);
        if (entry.check != nullptr && entry.check(&state) != 0) return &entry;
    }
    return nullptr;
}

// Room for width x height decoded pixels of 4 bytes each: false when the
// size is no picture's, or when there is no memory for it (out.failure then
// says so).
bool MakeRoom(std::int32_t width, std::int32_t height, PixelBytes& pixels, DecodedImage& out)
{
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * 4 > std::numeric_limits<std::int32_t>::max())
        return false;
    try {
        pixels.assign(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        out.failure = LoadFailure::OutOfMemory;
        return false;
    }
    return true;
}

// The decoded pixels handed out. A sprite without 32 bits per pixel has no
// alpha of its own: every pixel is opaque.
void Deliver(PixelBytes& pixels, std::int32_t width, std::int32_t height, bool imageLoad, std::int32_t depth,
             std::uint32_t tag, DecodedImage& out)
{
    if (!imageLoad && depth < 32) {
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    }
    out.width = width;
    out.height = height;
    out.pitch = width * 4;
    out.bottomUp = imageLoad;
    out.tag = tag;
    out.pixels = std::move(pixels);
    out.failure = LoadFailure::None;
}

bool LoadThroughRegistry(const std::uint8_t* data, std::int32_t bound, bool imageLoad, DecodedImage& out)
{
    out = DecodedImage{};
    out.failure = LoadFailure::NotAccepted;
    if (data == nullptr || bound <= 0) return false;
    DecoderState& state = tLoadState;
    const DecoderEntry* entry = FindDecoder(data, bound, state);
    if (entry == nullptr) {
        // A check that could not have its memory says nothing about the data.
        if (state.outOfMemory != 0) out.failure = LoadFailure::OutOfMemory;
        return false;
    }

    const auto release = [&] {
        if (entry->release != nullptr) entry->release(&state);
    };
    const std::int32_t width = state.width;
    const std::int32_t height = state.height;
    PixelBytes pixels;
    if (!MakeRoom(width, height, pixels, out)) {
        release();
        return false;
    }
    const std::int32_t flags = imageLoad ? 2 : 0;
    const std::int32_t decoded = entry->decode != nullptr ? entry->decode(&state, pixels.data(), width * 4, flags) : 0;
    const std::int32_t depth = state.depth;
    release();
    // Pixels a decoder could not finish for want of memory are no picture.
    if (state.outOfMemory != 0) {
        out.failure = LoadFailure::OutOfMemory;
        return false;
    }
    if (imageLoad && decoded == 0) return false;
    Deliver(pixels, width, height, imageLoad, depth, entry->tag, out);
    return true;
}

} // namespace

void RegisterDecoder(const DecoderEntry& entry)
{
    TheRegistry().decoders.push_back(entry);
}

std::vector<std::uint32_t> RegisteredDecoderTags()
{
    std::vector<std::uint32_t> tags;
    for (const DecoderEntry& entry : TheRegistry().decoders) tags.push_back(entry.tag);
    return tags;
}

bool SpritePixelsSize(const std::uint8_t* data, int& width, int& height)
{
    width = height = 0;
    if (data == nullptr) return false;
    DecoderState& state = tLoadState;
    const DecoderEntry* entry = FindDecoder(data, kSpriteLoadBound, state);
    if (entry == nullptr) return false;
    if (state.width > 0 && state.height > 0) {
        width = state.width;
        height = state.height;
    }
    if (entry->release != nullptr) entry->release(&state);
    return width > 0;
}

bool LoadSpritePixels(const std::uint8_t* data, DecodedImage& out)
{
    return LoadThroughRegistry(data, kSpriteLoadBound, false, out);
}

bool LoadImagePixels(const std::uint8_t* data, DecodedImage& out)
{
    return LoadThroughRegistry(data, kImageLoadBound, true, out);
}

bool LoadSpritePixelsBounded(const std::uint8_t* data, std::int32_t bound, DecodedImage& out)
{
    return LoadThroughRegistry(data, bound, false, out);
}

bool LoadImagePixelsBounded(const std::uint8_t* data, std::int32_t bound, DecodedImage& out)
{
    return LoadThroughRegistry(data, bound, true, out);
}

} // namespace platform
