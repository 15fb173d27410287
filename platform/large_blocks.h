// Memory for whole pictures: large blocks on large pages where the system has
// them; and the allocator's free memory given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace platform {

// A screen-sized picture spans thousands of pages, and every page is a fault
// the first time it is written. On pages of 2 MiB the same block faults a
// few times instead, which at start-up is most of the time spent on fresh
// memory. Blocks of at least this many bytes come from AllocateLarge.
constexpr std::size_t kLargeBlockBytes = std::size_t{4} << 20;

// A zeroed block of bytes, on large pages where the system has them; nullptr
// on failure.
void* AllocateLarge(std::size_t bytes);
// Frees a block that AllocateLarge gave for that many bytes.
void FreeLarge(void* block, std::size_t bytes);

// Gives the memory the standard allocator holds free back to the system, as
// far as it can, after a large structure of many small blocks (a decoder)
// was freed.
void GiveFreedMemoryBack();

// The standard allocator, with blocks of kLargeBlockBytes and more from
// AllocateLarge.
template <typename T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlockBytes) return static_cast<T*>(::operator new(bytes));
        void* block = AllocateLarge(bytes);
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlockBytes) {
            ::operator delete(p);
        } else {
            FreeLarge(p, bytes);
        }
    }
};

template <typename T, typename U>
bool operator==(const LargeAllocator<T>&, const LargeAllocator<U>&) noexcept
{
    return true;
}

template <typename T, typename U>
bool operator!=(const LargeAllocator<T>&, const LargeAllocator<U>&) noexcept
{
    return false;
}

// Bytes of pixels; a whole picture's on large pages.
using PixelBytes = std::vector<std::uint8_t, LargeAllocator<std::uint8_t>>;

} // namespace platform
