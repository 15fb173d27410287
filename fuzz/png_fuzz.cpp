// libFuzzer target over the PNG length walk and the whole sprite and image load through the decoder registry.
#include "imaging/image_decoder.h"
#include "platform/decoders.h"
#include "platform/imaging_service.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = imaging::RegisterSystemImageDecoder() == 1;
    if (!registered) std::abort();
    if (size == 0 || size > 0x7FFFFFFF) return 0;

    // A copy that ends exactly where the input does, so any read past it trips AddressSanitizer.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    std::memcpy(copy.get(), data, size);
    const auto bound = static_cast<std::int32_t>(size);

    const std::int32_t length = imaging::PngDataLength(copy.get(), bound);
    if (length < 0 || length > bound || (length != 0 && length < 8)) std::abort();

    // The loads as the runtime makes them, with the bound at the input's size.
    platform::DecodedImage sprite;
    if (platform::LoadSpritePixelsBounded(copy.get(), bound, sprite) &&
        sprite.pixels.size() != static_cast<std::size_t>(sprite.pitch) * static_cast<std::size_t>(sprite.height))
        std::abort();
    platform::DecodedImage image;
    platform::LoadImagePixelsBounded(copy.get(), bound, image);

    // A load never leaves a bitmap behind.
    if (platform::LiveBitmapCount() != 0) std::abort();
    return 0;
}
