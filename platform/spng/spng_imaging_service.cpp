// The imaging service over libspng: the PNG is read through the bitmap's stream and converted row by row into the caller's buffer.
#include "platform/imaging_service.h"

#include <spng.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace platform {

struct ImagingBitmap {
    IStream* stream = nullptr;     // our own reference
    std::uint64_t streamStart = 0; // where the PNG starts in the stream
    spng_ctx* prepared = nullptr;  // headers read, ready for the rows; null once the rows were read
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelFormat format = 0;
    bool interlaced = false;
    bool locked = false;
};

namespace {

// Ancillary chunks (text, profiles, unknown chunks) may not make the decoder
// hold more than this; the image data itself is streamed and not counted.
constexpr std::size_t kChunkSizeLimit = 4u << 20;
constexpr std::size_t kChunkCacheLimit = 16u << 20;

// Tokens handed out and not yet given back.
struct ServiceState {
    std::uintptr_t nextToken = 1;
    int tokensHeld = 0;
    std::atomic<int> liveBitmaps{0}; // bitmaps may be made on several threads
};
ServiceState gService;

// Whether an allocation of libspng's (its own or zlib's, which it routes
// through the same functions) has failed on this thread since the flag was
// last cleared: a failure after that is a want of memory, not bad data.
thread_local bool tAllocationFailed = false;

void* SPNG_CDECL CountedMalloc(std::size_t size)
{
    void* block = std::malloc(size);
    if (block == nullptr && size != 0) tAllocationFailed = true;
    return block;
}

void* SPNG_CDECL CountedRealloc(void* old, std::size_t size)
{
    void* block = std::realloc(old, size);
    if (block == nullptr && size != 0) tAllocationFailed = true;
    return block;
}

void* SPNG_CDECL CountedCalloc(std::size_t count, std::size_t size)
{
    void* block = std::calloc(count, size);
    if (block == nullptr && count != 0 && size != 0) tAllocationFailed = true;
    return block;
}

void SPNG_CDECL PlainFree(void* block)
{
    std::free(block);
}

spng_alloc gAllocator = {CountedMalloc, CountedRealloc, CountedCalloc, PlainFree};

// The status for a libspng failure: OutOfMemory when an allocation failed on the way.
ImagingStatus FailureStatus(ImagingStatus otherwise)
{
    return tAllocationFailed ? ImagingStatus::OutOfMemory : otherwise;
}

// libspng's read callback: fills exactly length bytes through the stream's Read.
int ReadThroughStream(spng_ctx*, void* user, void* destination, std::size_t length)
{
    auto* stream = static_cast<IStream*>(user);
    auto* out = static_cast<std::uint8_t*>(destination);
    while (length > 0) {
        const ULONG want = length > 0x40000000u ? 0x40000000u : static_cast<ULONG>(length);
        ULONG got = 0;
        const HRESULT result = stream->lpVtbl->Read(stream, out, want, &got);
        if (Failed(result) || got > want) return SPNG_IO_ERROR;
        if (got == 0) return SPNG_IO_EOF;
        out += got;
        length -= got;
    }
    return 0;
}

PixelFormat FormatOf(const spng_ihdr& ihdr)
{
    const std::uint32_t depth = ihdr.bit_depth;
    switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_INDEXED:
        if (depth == 1) return kPixelFormat1bppIndexed;
        if (depth == 4) return kPixelFormat4bppIndexed;
        if (depth == 8) return kPixelFormat8bppIndexed;
        return static_cast<PixelFormat>(0x00030000 | (depth << 8));
    case SPNG_COLOR_TYPE_TRUECOLOR:
        return depth == 8 ? kPixelFormat24bppRGB : kPixelFormat48bppRGB;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return depth == 8 ? kPixelFormat32bppARGB : kPixelFormat64bppARGB;
    case SPNG_COLOR_TYPE_GRAYSCALE:
        if (depth == 16) return kPixelFormat16bppGrayScale;
        return static_cast<PixelFormat>(0x00020000 | (depth << 8));
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return static_cast<PixelFormat>(0x00060000 | ((2 * depth) << 8));
    default:
        return 0;
    }
}

// A decoder over the stream from its current position, with every chunk before
// the image data read and checked and the row decoder set up. Null on any
// fault, and then FailureStatus tells a want of memory from bad data.
spng_ctx* PrepareDecoder(IStream* stream, spng_ihdr& ihdr)
{
    tAllocationFailed = false;
    spng_ctx* ctx = spng_ctx_new2(&gAllocator, 0);
    if (ctx == nullptr) return nullptr;
    const bool ready =
        spng_set_image_limits(ctx, kImagingMaxSide, kImagingMaxSide) == 0 &&
        spng_set_chunk_limits(ctx, kChunkSizeLimit, kChunkCacheLimit) == 0 &&
        spng_set_png_stream(ctx, ReadThroughStream, stream) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
        spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) == 0;
    if (!ready) {
        spng_ctx_free(ctx);
        return nullptr;
    }
    return ctx;
}

// Red and blue change places: libspng gives red, green, blue, alpha in memory.
void SwizzleRow(const std::uint8_t* rgba, std::uint8_t* bgra, std::uint32_t width)
{
    std::uint32_t x = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the same masks and shifts on each 32-bit word.
    const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0x000000FF);
    for (; x + 4 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * x));
        const __m128i swapped = _mm_or_si128(_mm_and_si128(pixels, greenAlpha),
                                             _mm_or_si128(_mm_slli_epi32(_mm_and_si128(pixels, low), 16),
                                                          _mm_and_si128(_mm_srli_epi32(pixels, 16), low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgra + 4 * x), swapped);
    }
#endif
    for (; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, rgba + 4 * x, 4);
        // Little-endian word 0xAABBGGRR becomes 0xAARRGGBB.
        pixel = (pixel & 0xFF00FF00u) | ((pixel & 0x000000FFu) << 16) | ((pixel >> 16) & 0x000000FFu);
        std::memcpy(bgra + 4 * x, &pixel, 4);
    }
}

std::uint8_t* RowAt(const BitmapData& data, std::uint32_t row)
{
    return static_cast<std::uint8_t*>(data.scan0) + static_cast<std::ptrdiff_t>(data.stride) * row;
}

// Non-interlaced: each row is decoded into a small buffer and written converted to its place.
ImagingStatus DecodeRowByRow(spng_ctx* ctx, const ImagingBitmap& bitmap, const BitmapData& data)
{
    std::vector<std::uint8_t> row;
    try {
        row.resize(static_cast<std::size_t>(bitmap.width) * 4);
    } catch (const std::bad_alloc&) {
        return ImagingStatus::OutOfMemory;
    }
    for (;;) {
        spng_row_info info{};
        if (spng_get_row_info(ctx, &info) != 0) return ImagingStatus::GenericError;
        const int result = spng_decode_row(ctx, row.data(), row.size());
        if (result != 0 && result != SPNG_EOI) return FailureStatus(ImagingStatus::GenericError);
        SwizzleRow(row.data(), RowAt(data, info.row_num), bitmap.width);
        if (result == SPNG_EOI) return ImagingStatus::Ok;
    }
}

// Interlaced: the passes fill a whole image first, which is converted once it is complete.
ImagingStatus DecodeInterlaced(spng_ctx* ctx, const ImagingBitmap& bitmap, const BitmapData& data)
{
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width) * 4;
    std::vector<std::uint8_t> image;
    try {
        image.resize(rowBytes * bitmap.height);
    } catch (const std::bad_alloc&) {
        return ImagingStatus::OutOfMemory;
    }
    for (;;) {
        spng_row_info info{};
        if (spng_get_row_info(ctx, &info) != 0 || info.row_num >= bitmap.height) return ImagingStatus::GenericError;
        const int result = spng_decode_row(ctx, image.data() + rowBytes * info.row_num, rowBytes);
        if (result == SPNG_EOI) break;
        if (result != 0) return FailureStatus(ImagingStatus::GenericError);
    }
    for (std::uint32_t y = 0; y < bitmap.height; ++y)
        SwizzleRow(image.data() + rowBytes * y, RowAt(data, y), bitmap.width);
    return ImagingStatus::Ok;
}

} // namespace

ImagingStatus ImagingStartup(std::uintptr_t* token)
{
    if (token == nullptr) return ImagingStatus::InvalidParameter;
    *token = gService.nextToken++;
    ++gService.tokensHeld;
    return ImagingStatus::Ok;
}

void ImagingShutdown(std::uintptr_t token)
{
    if (token != 0 && token < gService.nextToken && gService.tokensHeld > 0) --gService.tokensHeld;
}

ImagingStatus CreateBitmapFromStream(IStream* stream, ImagingBitmap** bitmap)
{
    if (bitmap == nullptr) return ImagingStatus::InvalidParameter;
    *bitmap = nullptr;
    if (stream == nullptr) return ImagingStatus::InvalidParameter;
    if (gService.tokensHeld == 0) return ImagingStatus::NotStarted;

    tAllocationFailed = false;
    auto* made = new (std::nothrow) ImagingBitmap;
    if (made == nullptr) return ImagingStatus::OutOfMemory;
    ++gService.liveBitmaps;
    stream->lpVtbl->AddRef(stream);
    made->stream = stream;
    ULARGE_INTEGER start{0};
    spng_ihdr ihdr{};
    if (Failed(stream->lpVtbl->Seek(stream, LARGE_INTEGER{0}, STREAM_SEEK_CUR, &start)) ||
        (made->prepared = PrepareDecoder(stream, ihdr)) == nullptr) {
        DisposeImage(made);
        return FailureStatus(ImagingStatus::UnknownImageFormat);
    }
    made->streamStart = start.QuadPart;
    made->width = ihdr.width;
    made->height = ihdr.height;
    made->format = FormatOf(ihdr);
    made->interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    *bitmap = made;
    return ImagingStatus::Ok;
}

ImagingStatus GetImageWidth(const ImagingBitmap* bitmap, std::uint32_t* width)
{
    if (bitmap == nullptr || width == nullptr) return ImagingStatus::InvalidParameter;
    *width = bitmap->width;
    return ImagingStatus::Ok;
}

ImagingStatus GetImageHeight(const ImagingBitmap* bitmap, std::uint32_t* height)
{
    if (bitmap == nullptr || height == nullptr) return ImagingStatus::InvalidParameter;
    *height = bitmap->height;
    return ImagingStatus::Ok;
}

ImagingStatus GetImagePixelFormat(const ImagingBitmap* bitmap, PixelFormat* format)
{
    if (bitmap == nullptr || format == nullptr) return ImagingStatus::InvalidParameter;
    *format = bitmap->format;
    return ImagingStatus::Ok;
}

ImagingStatus BitmapLockBits(ImagingBitmap* bitmap, const ImagingRect* rect, std::uint32_t mode, PixelFormat format,
                             BitmapData* data)
{
    if (bitmap == nullptr || data == nullptr) return ImagingStatus::InvalidParameter;
    if (bitmap->locked) return ImagingStatus::WrongState;
    if (rect != nullptr && (rect->x != 0 || rect->y != 0 || rect->width != static_cast<std::int64_t>(bitmap->width) ||
                            rect->height != static_cast<std::int64_t>(bitmap->height)))
        return ImagingStatus::NotImplemented;
    if (mode != (kImageLockModeRead | kImageLockModeUserInputBuf) || format != kPixelFormat32bppARGB)
        return ImagingStatus::NotImplemented;
    const std::int64_t rowBytes = static_cast<std::int64_t>(bitmap->width) * 4;
    const std::int64_t stride = data->stride;
    if (data->scan0 == nullptr || data->width != bitmap->width || data->height != bitmap->height ||
        (stride < 0 ? -stride : stride) < rowBytes)
        return ImagingStatus::InvalidParameter;

    // The headers were read when the bitmap was made; a second lock reads the stream again from the start.
    tAllocationFailed = false;
    spng_ctx* ctx = bitmap->prepared;
    bitmap->prepared = nullptr;
    if (ctx == nullptr) {
        spng_ihdr ihdr{};
        IStream* stream = bitmap->stream;
        const LARGE_INTEGER start{static_cast<std::int64_t>(bitmap->streamStart)};
        if (Failed(stream->lpVtbl->Seek(stream, start, STREAM_SEEK_SET, nullptr))) return ImagingStatus::GenericError;
        if ((ctx = PrepareDecoder(stream, ihdr)) == nullptr) return FailureStatus(ImagingStatus::GenericError);
        if (ihdr.width != bitmap->width || ihdr.height != bitmap->height) {
            spng_ctx_free(ctx);
            return ImagingStatus::GenericError;
        }
    }
    const ImagingStatus status =
        bitmap->interlaced ? DecodeInterlaced(ctx, *bitmap, *data) : DecodeRowByRow(ctx, *bitmap, *data);
    spng_ctx_free(ctx);
    data->pixelFormat = kPixelFormat32bppARGB;
    if (status == ImagingStatus::Ok) bitmap->locked = true;
    return status;
}

ImagingStatus BitmapUnlockBits(ImagingBitmap* bitmap, BitmapData* data)
{
    if (bitmap == nullptr || data == nullptr) return ImagingStatus::InvalidParameter;
    if (!bitmap->locked) return ImagingStatus::WrongState;
    bitmap->locked = false;
    return ImagingStatus::Ok;
}

ImagingStatus DisposeImage(ImagingBitmap* bitmap)
{
    if (bitmap == nullptr) return ImagingStatus::InvalidParameter;
    if (bitmap->prepared != nullptr) spng_ctx_free(bitmap->prepared);
    if (bitmap->stream != nullptr) bitmap->stream->lpVtbl->Release(bitmap->stream);
    delete bitmap;
    --gService.liveBitmaps;
    return ImagingStatus::Ok;
}

int LiveBitmapCount()
{
    return gService.liveBitmaps;
}

} // namespace platform
