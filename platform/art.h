// The embedded files in the form the backends are handed them when they are built: a file in memory, the screen's pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// A file lying whole in memory.
struct FileBytes {
    const std::uint8_t* start = nullptr;
    std::size_t length = 0;
};

// What the screen is told when it is built, instead of knowing the program's
// assets: the pictures that stay unchanged for the whole run (one decode of
// any of them serves every sprite loaded from it), in the order to decode
// them ahead while a screen opens; and the window icon, a PNG. With
// decodeAtOnce the decoding starts as the screen is built, for a mode that
// opens a screen soon after (the image decoders must be registered by then).
struct ScreenArt {
    std::vector<const std::uint8_t*> pictures;
    // Pictures first shown some time after the first frame: only their size
    // is read when they are loaded, and they are decoded and scaled once the
    // first frame is on the screen (or when a frame shows them first).
    std::vector<const std::uint8_t*> later;
    const std::uint8_t* icon = nullptr;
    bool decodeAtOnce = false;
};

} // namespace platform
