// SDL's memory, with whole pictures in large blocks.
#include "platform/sdl/sdl_memory.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/large_blocks.h"

namespace platform {

namespace {

struct Functions {
    SDL_malloc_func malloc = nullptr;
    SDL_calloc_func calloc = nullptr;
    SDL_realloc_func realloc = nullptr;
    SDL_free_func free = nullptr;
};

// SDL's own functions, for everything but large blocks.
Functions gSdl;
// The large blocks SDL holds, with their sizes; a handful at a time.
std::mutex gLock;
std::vector<std::pair<void*, std::size_t>> gBlocks;

void* Held(void* block, std::size_t bytes)
{
    if (!block) return nullptr;
    std::lock_guard<std::mutex> hold(gLock);
    gBlocks.emplace_back(block, bytes);
    return block;
}

// The size of a large block SDL holds, taken off the list; 0 for other memory.
std::size_t Released(void* p)
{
    std::lock_guard<std::mutex> hold(gLock);
    auto found = std::find_if(gBlocks.begin(), gBlocks.end(), [p](const auto& b) { return b.first == p; });
    if (found == gBlocks.end()) return 0;
    const std::size_t bytes = found->second;
    gBlocks.erase(found);
    return bytes;
}

std::size_t SizeOf(void* p)
{
    std::lock_guard<std::mutex> hold(gLock);
    auto found = std::find_if(gBlocks.begin(), gBlocks.end(), [p](const auto& b) { return b.first == p; });
    return found == gBlocks.end() ? 0 : found->second;
}

void* SDLCALL Malloc(size_t bytes)
{
    if (bytes < kLargeBlockBytes) return gSdl.malloc(bytes);
    return Held(AllocateLarge(bytes), bytes);
}

void* SDLCALL Calloc(size_t count, size_t size)
{
    if (size != 0 && count > static_cast<size_t>(-1) / size) return nullptr;
    const std::size_t bytes = count * size;
    // Large blocks come zeroed.
    if (bytes < kLargeBlockBytes) return gSdl.calloc(count, size);
    return Held(AllocateLarge(bytes), bytes);
}

void* SDLCALL Realloc(void* p, size_t bytes)
{
    const std::size_t old = p ? SizeOf(p) : 0;
    // Memory of SDL's own stays with SDL's functions, whatever its new size.
    if (old == 0) return gSdl.realloc(p, bytes);
    void* moved = Malloc(bytes == 0 ? 1 : bytes);
    if (!moved) return nullptr;
    std::memcpy(moved, p, std::min(old, bytes));
    Released(p);
    FreeLarge(p, old);
    return moved;
}

void SDLCALL Free(void* p)
{
    if (!p) return;
    if (const std::size_t bytes = Released(p)) {
        FreeLarge(p, bytes);
    } else {
        gSdl.free(p);
    }
}

} // namespace

void RouteSdlMemory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SDL_GetMemoryFunctions(&gSdl.malloc, &gSdl.calloc, &gSdl.realloc, &gSdl.free);
        if (SDL_SetMemoryFunctions(Malloc, Calloc, Realloc, Free) != 0) gSdl = Functions{};
    });
}

} // namespace platform
