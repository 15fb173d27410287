// Large blocks as private mappings aligned to 2 MiB and marked for huge pages.
#include "platform/large_blocks.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The size of a huge page on x86-64 and on ARM64 with 4 KiB pages; elsewhere
// the mark is only a wish and the block has ordinary pages.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kPage = 4096;

std::uintptr_t RoundUp(std::uintptr_t n, std::uintptr_t to) { return (n + to - 1) & ~(to - 1); }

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

// Blocks written once and waiting to be asked for, each with its length in
// whole pages, and how many more of what length are being made. A block made
// for an earlier generation is let go when done.
struct ReadyBlocks {
    std::mutex mutex;
    std::condition_variable made;
    std::vector<std::pair<void*, std::size_t>> blocks;
    int coming = 0;
    std::size_t comingLength = 0;
    unsigned generation = 0;
};

// Whether a block of length is the one to give for bytes.
bool Fits(std::size_t bytes, std::size_t length) { return bytes <= length && bytes > length / 2; }

ReadyBlocks& Ready()
{
    // Never destroyed: a thread making blocks may outlive the exit's destructors.
    static ReadyBlocks* ready = new ReadyBlocks;
    return *ready;
}

// A ready block for bytes, its pages past them given back; nullptr when none
// fits. A block that fits and is still being made is waited for: it is
// most of the way there, and a fresh one beside it would be memory held twice.
void* TakeReady(std::size_t bytes)
{
    ReadyBlocks& ready = Ready();
    std::unique_lock<std::mutex> lock(ready.mutex);
    for (;;) {
        for (auto it = ready.blocks.begin(); it != ready.blocks.end(); ++it) {
            const std::size_t length = it->second;
            if (!Fits(bytes, length)) continue;
            auto* block = static_cast<std::uint8_t*>(it->first);
            ready.blocks.erase(it);
            lock.unlock();
            const std::size_t kept = RoundUp(bytes, kPage);
            if (length > kept) munmap(block + kept, length - kept);
            return block;
        }
        if (ready.coming == 0 || !Fits(bytes, ready.comingLength)) return nullptr;
        ready.made.wait(lock);
    }
}

} // namespace

void* AllocateLarge(std::size_t bytes)
{
    if (void* block = TakeReady(bytes)) return block;
    return MapLarge(bytes);
}

void PrepareLargeBlocks(std::size_t bytes, int count)
{
    LetReadyBlocksGo();
    if (bytes == 0 || count <= 0) return;
    ReadyBlocks& ready = Ready();
    const std::size_t length = RoundUp(bytes, kPage);
    unsigned generation = 0;
    {
        std::lock_guard<std::mutex> lock(ready.mutex);
        generation = ready.generation;
        ready.coming = count;
        ready.comingLength = length;
    }
    try {
        std::thread([bytes, length, count, generation, &ready] {
            for (int i = 0; i < count; ++i) {
                void* block = MapLarge(bytes);
                // Zeros, as a fresh block holds: only the faults are done ahead.
                if (block) std::memset(block, 0, bytes);
                std::lock_guard<std::mutex> lock(ready.mutex);
                if (ready.generation != generation || !block) {
                    if (block) munmap(block, length);
                    if (ready.generation == generation) ready.coming = 0;
                    ready.made.notify_all();
                    return;
                }
                ready.blocks.emplace_back(block, length);
                --ready.coming;
                ready.made.notify_all();
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the blocks are made when they are asked for.
        std::lock_guard<std::mutex> lock(ready.mutex);
        ready.coming = 0;
    }
}

void LetReadyBlocksGo()
{
    std::vector<std::pair<void*, std::size_t>> blocks;
    {
        ReadyBlocks& ready = Ready();
        std::lock_guard<std::mutex> lock(ready.mutex);
        ++ready.generation;
        ready.coming = 0;
        blocks.swap(ready.blocks);
        ready.made.notify_all();
    }
    for (const auto& block : blocks) munmap(block.first, block.second);
}

int ReadyLargeBlocks()
{
    std::lock_guard<std::mutex> lock(Ready().mutex);
    return static_cast<int>(Ready().blocks.size());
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
