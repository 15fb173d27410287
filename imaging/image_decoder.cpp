// The program's image decoder: registration, the PNG length walk, and the check, decode and release entries.
#include "imaging/image_decoder.h"

#include "imaging/memory_stream.h"
#include "platform/imaging_service.h"

#include <cstring>

namespace imaging {
namespace {

// Written only at start-up and at the orderly exit, on the main thread.
struct DecoderGlobals {
    std::uintptr_t token = 0;    // 0 while the imaging service is not running
    std::int32_t registered = 0; // 1 once the entry is in the registry
};
DecoderGlobals gDecoder;

constexpr std::uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

std::uint32_t ReadBe32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

std::uintptr_t StartImagingService()
{
    if (gDecoder.token == 0) {
        std::uintptr_t token = 0;
        platform::ImagingStartup(&token);
        gDecoder.token = token;
    }
    return gDecoder.token;
}

platform::ImagingBitmap* BitmapOf(const platform::DecoderState* state)
{
    return reinterpret_cast<platform::ImagingBitmap*>(state->privateArea[0]);
}

} // namespace

std::int32_t RegisterSystemImageDecoder()
{
    if (StartImagingService() != 0 && gDecoder.registered == 0) {
        platform::DecoderEntry entry;
        entry.check = CheckImage;
        entry.decode = DecodeImage;
        entry.release = ReleaseImage;
        entry.tag = kSystemImageDecoderTag;
        platform::RegisterDecoder(entry);
        gDecoder.registered = 1;
    }
    return gDecoder.registered;
}

std::int32_t StopImagingService()
{
    if (gDecoder.token != 0) {
        platform::ImagingShutdown(gDecoder.token);
        gDecoder.token = 0;
    }
    return 0;
}

std::int32_t PngDataLength(const std::uint8_t* address, std::int32_t limit)
{
    if (address == nullptr || limit < 8 || std::memcmp(address, kPngSignature, 8) != 0) return 0;
    // Positions are 64-bit, so a chunk length near 2^32 moves far past the limit instead of wrapping.
    const std::int64_t end = limit;
    std::int64_t position = 8;
    for (;;) {
        if (position + 4 > end) return limit;
        position += static_cast<std::int64_t>(ReadBe32(address + position)) + 12;
        // The next chunk's length and type must both lie inside before its type is looked at.
        if (position + 8 > end) return limit;
        if (std::memcmp(address + position + 4, "IEND", 4) == 0)
            return position + 12 <= end ? static_cast<std::int32_t>(position + 12) : limit;
    }
}

std::int32_t CheckImage(platform::DecoderState* state)
{
    if (gDecoder.token == 0 || state->sourceAddress == nullptr || state->sourceLength <= 0) return 0;
    const std::int32_t length = PngDataLength(state->sourceAddress, state->sourceLength);
    if (length != 0 && length < state->sourceLength) state->sourceLength = length;

    platform::IStream* stream = CreateMemoryStream(0, state->sourceAddress, state->sourceLength);
    if (stream == nullptr) {
        // The stream is the one thing made here, and only memory can fail it.
        state->outOfMemory = 1;
        return 0;
    }
    platform::ImagingBitmap* bitmap = nullptr;
    const platform::ImagingStatus status = platform::CreateBitmapFromStream(stream, &bitmap);
    state->privateArea[0] = reinterpret_cast<std::uintptr_t>(bitmap);
    // From here the bitmap's own reference keeps the stream alive.
    stream->lpVtbl->Release(stream);
    if (bitmap == nullptr) {
        // Refused for want of memory, not for the data: the load says so.
        if (status == platform::ImagingStatus::OutOfMemory) state->outOfMemory = 1;
        return 0;
    }

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    platform::PixelFormat format = 0;
    platform::GetImageWidth(bitmap, &width);
    platform::GetImageHeight(bitmap, &height);
    platform::GetImagePixelFormat(bitmap, &format);
    state->width = static_cast<std::int32_t>(width);
    state->height = static_cast<std::int32_t>(height);
    state->sourceDepth = (format >> 8) & 0xFF;
    state->depth = 32;
    return 1;
}

std::int32_t DecodeImage(platform::DecoderState* state, std::uint8_t* destination, std::int32_t pitch,
                         std::int32_t flags)
{
    platform::ImagingBitmap* bitmap = BitmapOf(state);
    if (bitmap != nullptr && destination != nullptr) {
        const platform::ImagingRect rect{0, 0, state->width, state->height};
        platform::BitmapData data;
        data.width = static_cast<std::uint32_t>(state->width);
        data.height = static_cast<std::uint32_t>(state->height);
        data.pixelFormat = platform::kPixelFormat32bppARGB;
        if ((flags & 2) != 0) {
            // Bottom-up: the first image row goes to the last destination row, and the rows run upwards.
            data.stride = -pitch;
            data.scan0 = destination + static_cast<std::ptrdiff_t>(state->height - 1) * pitch;
        } else {
            data.stride = pitch;
            data.scan0 = destination;
        }
        // Broken data is not examined: what the service could not convert
        // stays as the destination held it. A want of memory is told to the
        // load, which then makes no picture of half-decoded pixels.
        const platform::ImagingStatus status =
            platform::BitmapLockBits(bitmap, &rect, platform::kImageLockModeRead | platform::kImageLockModeUserInputBuf,
                                     platform::kPixelFormat32bppARGB, &data);
        if (status == platform::ImagingStatus::OutOfMemory) state->outOfMemory = 1;
        platform::BitmapUnlockBits(bitmap, &data);
    }
    ReleaseImage(state);
    return 1;
}

std::int32_t ReleaseImage(platform::DecoderState* state)
{
    if (state->privateArea[0] != 0) {
        platform::DisposeImage(BitmapOf(state));
        state->privateArea[0] = 0;
    }
    return 0;
}

} // namespace imaging
