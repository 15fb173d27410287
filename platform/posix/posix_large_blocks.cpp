// Large blocks as private mappings aligned to 2 MiB and marked for huge pages.
#include "platform/large_blocks.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>

#include <cstdint>

namespace platform {

namespace {

// The size of a huge page on x86-64 and on ARM64 with 4 KiB pages; elsewhere
// the mark is only a wish and the block has ordinary pages.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kPage = 4096;

std::uintptr_t RoundUp(std::uintptr_t n, std::uintptr_t to)
{
    return (n + to - 1) & ~(to - 1);
}

// A mapping of its own for bytes, starting on a huge page's boundary.
void* MapLarge(std::size_t bytes)
{
    if (bytes == 0 || bytes > static_cast<std::size_t>(-1) - 2 * kHugePage) return nullptr;
    // Mapped with a huge page to spare, so that the block can start on a
    // huge page's boundary; the rest is given back.
    const std::uintptr_t length = RoundUp(bytes, kPage);
    void* area = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    const auto areaStart = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t start = RoundUp(areaStart, kHugePage);
    if (start > areaStart) munmap(area, start - areaStart);
    const std::uintptr_t areaEnd = areaStart + length + kHugePage;
    if (areaEnd > start + length) munmap(reinterpret_cast<void*>(start + length), areaEnd - (start + length));
    // The whole huge pages the block holds; its tail keeps small pages, so
    // that a block is never more resident than its size. Only a wish:
    // without transparent huge pages the block keeps small pages throughout.
    const std::uintptr_t huge = length & ~(kHugePage - 1);
    if (huge > 0) madvise(reinterpret_cast<void*>(start), huge, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

} // namespace

void* AllocateLarge(std::size_t bytes)
{
    return MapLarge(bytes);
}

void FreeLarge(void* block, std::size_t bytes)
{
    if (block) munmap(block, RoundUp(bytes, kPage));
}

void GiveFreedMemoryBack()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace platform
