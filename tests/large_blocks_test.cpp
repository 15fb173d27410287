// Large blocks for whole pictures, and SDL's memory routed through them.
#include "platform/large_blocks.h"
#include "platform/sdl/sdl_memory.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool AllBytesAre(const void* block, std::size_t bytes, std::uint8_t value)
{
    const auto* p = static_cast<const std::uint8_t*>(block);
    return std::all_of(p, p + bytes, [value](std::uint8_t b) { return b == value; });
}

// Sizes at the threshold, between huge pages, and a screen's pixels.
TEST(LargeBlocks, ComeZeroedWholeAndWritable)
{
    for (const std::size_t bytes :
         {platform::kLargeBlockBytes, platform::kLargeBlockBytes + 4097, std::size_t{1920} * 1080 * 4}) {
        SCOPED_TRACE(bytes);
        void* block = platform::AllocateLarge(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(AllBytesAre(block, bytes, 0));
        std::memset(block, 0xA5, bytes);
        EXPECT_TRUE(AllBytesAre(block, bytes, 0xA5));
        platform::FreeLarge(block, bytes);
    }
    EXPECT_EQ(platform::AllocateLarge(0), nullptr);

    // Pixel bytes below and above the threshold behave as any vector's.
    platform::PixelBytes small(16, 7), large(platform::kLargeBlockBytes, 0);
    large.back() = 9;
    platform::PixelBytes copy = large;
    EXPECT_EQ(copy, large);
    large.swap(small);
    EXPECT_EQ(small.back(), 9);
    EXPECT_EQ(large.size(), 16u);
}

// SDL's large allocations become large blocks: reallocated up, down and
// back, their bytes stay; memory SDL had before the routing is freed as
// before, and small allocations stay SDL's own.
TEST(SdlMemory, LargeBlocksKeepTheirBytesThroughReallocation)
{
    void* before = SDL_malloc(100);
    ASSERT_NE(before, nullptr);
    platform::RouteSdlMemory();
    platform::RouteSdlMemory(); // once is enough
    SDL_free(before);
    SDL_free(nullptr);

    const std::size_t large = platform::kLargeBlockBytes + 123;
    auto* p = static_cast<std::uint8_t*>(SDL_calloc(1, large));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytesAre(p, large, 0));
    std::memset(p, 0x5A, large);
    p = static_cast<std::uint8_t*>(SDL_realloc(p, 2 * large));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytesAre(p, large, 0x5A));
    p = static_cast<std::uint8_t*>(SDL_realloc(p, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytesAre(p, 64, 0x5A));
    p = static_cast<std::uint8_t*>(SDL_realloc(p, large));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytesAre(p, 64, 0x5A));
    SDL_free(p);

    EXPECT_EQ(SDL_calloc(static_cast<size_t>(-1) / 2, 4), nullptr) << "an overflowing size is refused";

    // A surface of a screen's size lives in a large block and frees cleanly.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_BGRA32);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(AllBytesAre(surface->pixels, static_cast<std::size_t>(surface->pitch) * surface->h, 0));
    SDL_FillRect(surface, nullptr, 0xFFFFFFFFu);
    SDL_FreeSurface(surface);
}

} // namespace
