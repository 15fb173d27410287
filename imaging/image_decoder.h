// The program's image decoder: PNG data handed to the imaging service through a read-only memory stream.
#pragma once

#include "platform/decoders.h"

#include <cstdint>

namespace imaging {

// The decoder's name in the registry: "Sys", low byte first.
constexpr std::uint32_t kSystemImageDecoderTag = 0x00737953;

// Starts the imaging service if it is not running and registers the decoder
// once. 1 when the decoder is registered, 0 when the service did not start.
std::int32_t RegisterSystemImageDecoder();

// Stops the imaging service. The decoder stays registered and refuses every load from then on. Returns 0.
std::int32_t StopImagingService();

// The length of the PNG file at address, reading only inside [address,
// address + limit): the end of its IEND chunk when a whole IEND chunk lies
// inside the limit; the limit when the data starts like a PNG but no IEND
// lies inside; 0 when it does not start with the PNG signature (or limit < 8).
std::int32_t PngDataLength(const std::uint8_t* address, std::int32_t limit);

// The registry's three entries. A check or decode that could not have the
// memory it needed (for the stream, or inside the imaging service) sets the
// state's outOfMemory, so that the load reports that and not the data.
std::int32_t CheckImage(platform::DecoderState* state);
std::int32_t DecodeImage(platform::DecoderState* state, std::uint8_t* destination, std::int32_t pitch,
                         std::int32_t flags);
std::int32_t ReleaseImage(platform::DecoderState* state);

} // namespace imaging
