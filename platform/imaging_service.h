// The imaging service: PNG bitmaps made from a COM stream and converted into a caller's buffer, over libspng.
//
// Provides: start-up with a token and shutdown; a bitmap from an IStream,
// which takes its own reference on the stream, reads it only through the
// stream's Read and Seek, and releases it when disposed; width, height and
// pixel-format code (bits 8 to 15: the source's bits per pixel); a read lock
// with a caller-supplied buffer that converts the whole image to 32-bit blue,
// green, red, alpha with straight alpha, rows the stride apart (a negative
// stride writes the rows upwards); unlock; dispose.
//
// Leaves out: formats other than PNG; locks of part of an image, locks that
// write, locks into a buffer of the service's own, and any target format but
// 32bppARGB. Images wider or taller than kImagingMaxSide pixels are refused.
#pragma once

#include "platform/com.h"

#include <cstdint>

namespace platform {

enum class ImagingStatus : std::int32_t {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    NotImplemented = 6,
    WrongState = 8,
    UnknownImageFormat = 13,
    NotStarted = 18,
};

// Pixel-format codes. Bits 8 to 15 hold the bits per pixel.
using PixelFormat = std::int32_t;
constexpr PixelFormat kPixelFormat1bppIndexed = 0x00030101;
constexpr PixelFormat kPixelFormat4bppIndexed = 0x00030402;
constexpr PixelFormat kPixelFormat8bppIndexed = 0x00030803;
constexpr PixelFormat kPixelFormat16bppGrayScale = 0x00101004;
constexpr PixelFormat kPixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat kPixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat kPixelFormat48bppRGB = 0x0010300C;
constexpr PixelFormat kPixelFormat64bppARGB = 0x0034400D;

// Lock modes, combined.
constexpr std::uint32_t kImageLockModeRead = 1;
constexpr std::uint32_t kImageLockModeWrite = 2;
constexpr std::uint32_t kImageLockModeUserInputBuf = 4;

// The largest width or height accepted; larger images are refused when the bitmap is made.
constexpr std::uint32_t kImagingMaxSide = 16384;

struct ImagingRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Describes the caller's buffer for a lock.
struct BitmapData {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t stride = 0; // bytes from one row to the next; negative: rows go upwards
    PixelFormat pixelFormat = 0;
    void* scan0 = nullptr; // the first row
    std::uintptr_t reserved = 0;
};

struct ImagingBitmap;

// Starts the service and hands out a non-zero token. The service runs while any token is held.
ImagingStatus ImagingStartup(std::uintptr_t* token);
void ImagingShutdown(std::uintptr_t token);

// Reads the PNG's header and the chunks before its image data from the
// stream's current position; the pixels are read when the bitmap is locked.
// Null in *bitmap unless the data is a PNG the service can decode.
ImagingStatus CreateBitmapFromStream(IStream* stream, ImagingBitmap** bitmap);
ImagingStatus GetImageWidth(const ImagingBitmap* bitmap, std::uint32_t* width);
ImagingStatus GetImageHeight(const ImagingBitmap* bitmap, std::uint32_t* height);
ImagingStatus GetImagePixelFormat(const ImagingBitmap* bitmap, PixelFormat* format);

// With kImageLockModeRead | kImageLockModeUserInputBuf, the whole image (rect
// null or covering it) and kPixelFormat32bppARGB: decodes the pixels straight
// into data->scan0. When the data turns out broken part way, the rows of a
// non-interlaced image converted so far stay written (an interlaced one writes
// nothing) and the status says so.
ImagingStatus BitmapLockBits(ImagingBitmap* bitmap, const ImagingRect* rect, std::uint32_t mode, PixelFormat format,
                             BitmapData* data);
ImagingStatus BitmapUnlockBits(ImagingBitmap* bitmap, BitmapData* data);
// Frees the bitmap and its reference on the stream.
ImagingStatus DisposeImage(ImagingBitmap* bitmap);

// How many bitmaps exist now: made and not yet disposed.
int LiveBitmapCount();

} // namespace platform
