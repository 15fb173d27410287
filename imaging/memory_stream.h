// A fixed-size block of memory the program already holds, presented as a COM IStream.
#pragma once

#include "platform/com.h"

#include <atomic>
#include <cstdint>

namespace imaging {

// The stream object. It never owns, grows or frees the memory it shows; the
// memory must stay valid and unchanged for the life of the stream and of
// every clone made from it.
struct MemoryStream : platform::IStream { // the base holds the table of the fourteen operations
    std::atomic<std::int32_t> referenceCount{1};
    std::int32_t writable = 0;      // 0: read-only
    std::uint8_t* buffer = nullptr; // first byte shown
    std::int64_t size = 0;          // bytes shown; never changes
    std::int64_t position = 0;      // next byte to read or write; never negative, may lie beyond size
};

// Makes a stream with one reference, held by the caller, at position 0.
// A writable stream's buffer must be writable memory; a read-only stream never
// writes to it. Null when no memory can be had for the object.
platform::IStream* CreateMemoryStream(std::int32_t writable, const void* buffer, std::int64_t size);

} // namespace imaging
